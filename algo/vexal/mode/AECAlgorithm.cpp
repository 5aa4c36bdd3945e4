/*
 * Turns the configured algorithm number into one echo canceller and forwards every call to it. All
 * checks on microphone and reference counts happen while that member is built, so the forwarding
 * methods test nothing themselves. Saving and loading are empty here, so the canceller's state
 * does not travel through the streams.
 */
#include "vexal/mode/AECAlgorithm.h"

#include "vexal/Params.h"
#include "vexal/aec/AECBypass.h"
#include "vexal/aec/DualAFGeneral.h"
#include "vexal/aec/OneLevelAEC.h"
#include "vexal/aec/RETFAEC.h"
#include "vexal/aec/TwoLevelAEC.h"
#include "vexal/util/Error.h"

#include <cmath>

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, AECAlgorithm";

// aec_level toward zero; values no int holds keep only their sign's meaning (not 0).
int truncatedLevel(float level)
{
    // Converting a float that does not fit an int is undefined, so the size is tested first. 2.9
    // becomes 2 and -0.5 becomes 0, while 3e9, infinity and NaN fail the comparison and become 1.
    if (std::fabs(level) < 2.0e9f)
        return static_cast<int>(level);
    return 1;
}

aec::AECInterface* buildMember(const Params* params, int numbins)
{
    const int nummics = params->nummics;
    const int numrefs = params->numrefs;
    // A configuration can say 0; every member needs at least one row.
    if (nummics <= 0)
        raiseError(kPrefix, "No. of mics must be positive: %d", nummics);
    // Without references there is nothing to cancel, whatever the number says.
    if (numrefs <= 0)
        return new aec::AECBypass(nummics, numrefs, numbins);
    // Only reached with at least one microphone and one reference. The members for 201 and 202
    // further limit the references to one or two.
    switch (params->aec_algorithm) {
    case 0:
        return new aec::AECBypass(nummics, numrefs, numbins);
    case 100:
        return new aec::TwoLevelAEC(nummics, numrefs, numbins, params->aec_power);
    case 101:
        return new aec::OneLevelAEC(nummics, numrefs, numbins, params->aec_power);
    case 201:
        if (numrefs != 1 && numrefs != 2)
            raiseError(kPrefix, "Mono or stereo references required: %d", numrefs);
        return new aec::DualAFGeneral(nummics, numrefs, numbins, params->aec_power, truncatedLevel(params->aec_level));
    case 202:
        if (numrefs != 1 && numrefs != 2)
            raiseError(kPrefix, "Mono or stereo references required: %d", numrefs);
        return new aec::RETFAEC(nummics, numrefs, numbins, params->aec_power);
    default:
        break;
    }
    // No return follows, so this relies on raiseError not coming back.
    raiseError(kPrefix, "Unsupported AEC algorithm: %d", params->aec_algorithm);
}

}  // namespace

struct AECAlgorithmPrivate {
    aec::AECInterface* member;
};

AECAlgorithm::AECAlgorithm(const Params* params, int numbins) : pp(nullptr)
{
    // Built before the private struct is allocated, so a refused configuration leaves no struct
    // behind.
    aec::AECInterface* member = buildMember(params, numbins);
    pp = new AECAlgorithmPrivate{member};
}

AECAlgorithm::~AECAlgorithm()
{
    delete pp->member;
    delete pp;
}

int AECAlgorithm::numMics() const
{
    return pp->member->numMics();
}

int AECAlgorithm::numRefs() const
{
    return pp->member->numRefs();
}

int AECAlgorithm::numBins() const
{
    return pp->member->numBins();
}

int AECAlgorithm::delay() const
{
    return pp->member->delay();
}

void AECAlgorithm::process(const ComplexMatrix* mic, const ComplexMatrix* ref, ComplexMatrix* nearend,
                           ComplexMatrix* echo)
{
    // ref may be null when the holder was built without references; the member is then the bypass.
    pp->member->process(mic, ref, nearend, echo);
}

// Neither method moves the stream, so save and load stay in step with each other.
void AECAlgorithm::save(std::ostream&) const {}

void AECAlgorithm::load(std::istream&) {}

}  // namespace mode
}  // namespace vexal
