/*
 * Builds one voice-activity detector from the configuration and passes the calls on to it.
 * Construction validates the channel counts, picks the member by vad_algorithm and stores it in
 * the private record, which owns it. From then on process hands each spectrum block to the member,
 * while binProb and prob read what the member holds. Only prob computes something here, an average
 * taken on demand and stored nowhere.
 */
#include "vexal/mode/VADAlgorithm.h"

#include "vexal/Params.h"
#include "vexal/util/Error.h"
#include "vexal/vad/DominantVAD.h"
#include "vexal/vad/NNMask.h"
#include "vexal/vad/PilotVAD.h"
#include "vexal/vad/SRPPHATVAD.h"
#include "vexal/vad/VADBypass.h"

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, VADAlgorithm";

vad::VADInterface* buildMember(const Params* params, int numbins, Vector* pilots)
{
    // A configuration can say 0; every member needs at least one row.
    if (params->nummics <= 0)
        raiseError(kPrefix, "No. of mics must be positive: %d", params->nummics);
    if (params->numouts <= 0)
        raiseError(kPrefix, "No. of outputs must be positive: %d", params->numouts);
    switch (params->vad_algorithm) {
    case 0:
        return new vad::VADBypass(params->nummics, params->numouts, numbins);
    case 1:
        return new vad::SRPPHATVAD(params);
    case 2:
        return new vad::DominantVAD(params, numbins);
    case 3:
        if (!pilots)
            raiseError(kPrefix, "Pilot information required.");
        // PilotVAD is passed the pilots but not numouts, so a mismatch has to be caught here.
        if (params->numouts != params->numpilots)
            raiseError(kPrefix, "Equal no. of output and pilot channels required: %d, %d", params->numouts,
                       params->numpilots);
        return new vad::PilotVAD(params->nummics, numbins, pilots);
    case 100:
        // With pilots there is one output per pilot channel, without them exactly one: numouts = 2
        // with null pilots is refused by the second check.
        if (pilots && params->numouts != params->numpilots)
            raiseError(kPrefix, "Equal no. of output and pilot channels required: %d, %d", params->numouts,
                       params->numpilots);
        if (!pilots && params->numouts != 1)
            raiseError(kPrefix, "Mono output required: %d", params->numouts);
        return new vad::NNMask(params->vad_model_base, params->nummics, pilots, numbins);
    default:
        break;
    }
    // No return follows, so raiseError must not come back; the null-pilot check in case 3 relies
    // on the same.
    raiseError(kPrefix, "Unknown VAD algorithm: %d", params->vad_algorithm);
}

}  // namespace

struct VADAlgorithmPrivate {
    vad::VADInterface* member;
};

VADAlgorithm::VADAlgorithm(const Params* params, int numbins, Vector* pilots) : pp(nullptr)
{
    // The member comes before the record, so a refused configuration leaves before pp is
    // allocated.
    vad::VADInterface* member = buildMember(params, numbins, pilots);
    pp = new VADAlgorithmPrivate{member};
}

VADAlgorithm::~VADAlgorithm()
{
    // The member goes first, because its pointer is kept in the record freed next.
    delete pp->member;
    delete pp;
}

int VADAlgorithm::numMics() const
{
    return pp->member->numMics();
}

int VADAlgorithm::numOuts() const
{
    return pp->member->numOuts();
}

int VADAlgorithm::numBins() const
{
    return pp->member->numBins();
}

int VADAlgorithm::delay() const
{
    return pp->member->delay();
}

float VADAlgorithm::look(int n) const
{
    return pp->member->look(n);
}

void VADAlgorithm::setLook(int n, float azimuth)
{
    pp->member->setLook(n, azimuth);
}

void VADAlgorithm::lock(int n, const float* kwlen)
{
    pp->member->lock(n, kwlen);
}

void VADAlgorithm::unlock(int n)
{
    pp->member->unlock(n);
}

void VADAlgorithm::process(const ComplexMatrix* data)
{
    pp->member->process(data);
}

float VADAlgorithm::binProb(int n, int bin) const
{
    return pp->member->binProb(n, bin);
}

float VADAlgorithm::prob(int n) const
{
    // The member's own count is used, as SRPPHATVAD is not given the constructor's numbins. It
    // must be at least 1 because it divides the sum: bins at 0.2, 0.4 and 0.9 give 1.5 / 3 = 0.5.
    const int numbins = pp->member->numBins();
    float sum = 0.0f;
    for (int k = 0; k < numbins; ++k)
        sum += pp->member->binProb(n, k);
    return sum / static_cast<float>(numbins);
}

void VADAlgorithm::save(std::ostream& out) const
{
    pp->member->save(out);
}

void VADAlgorithm::load(std::istream& in)
{
    pp->member->load(in);
}

}  // namespace mode
}  // namespace vexal
