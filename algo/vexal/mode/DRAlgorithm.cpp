/*
 * Picks one dereverberation member by number and forwards every call to it, including save and
 * load. The spectra are changed in place, so the caller's matrix is both input and output.
 */
#include "vexal/mode/DRAlgorithm.h"

#include "vexal/Params.h"
#include "vexal/dr/DRBypass.h"
#include "vexal/dr/TwoLevelDR.h"
#include "vexal/dr/WPE.h"
#include "vexal/util/Error.h"

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, DRAlgorithm";

}  // namespace

struct DRAlgorithmPrivate {
    dr::DRInterface* member;
};

DRAlgorithm::DRAlgorithm(const Params* params, int numbins) : pp(nullptr)
{
    if (params->nummics <= 0)
        raiseError(kPrefix, "No. of mics must be positive: %d", params->nummics);
    dr::DRInterface* member = nullptr;
    switch (params->dr_algorithm) {
    case 0:
        member = new dr::DRBypass(params->nummics, numbins);
        break;
    case 1:
        // The delay of 0 lets WPE choose: at 160 bins it takes 3, so the newest block used for
        // prediction lies 4 back. dr_level loses its fraction: 2.7 becomes 2, which updates 80 of
        // 160 bins per block, and 0.9 becomes 0, which WPE treats as 1.
        member = new dr::WPE(params->nummics, numbins, 0, params->dr_power, static_cast<int>(params->dr_level));
        break;
    case 2:
        member = new dr::TwoLevelDR(params->nummics, numbins, params->dr_power);
        break;
    default:
        raiseError(kPrefix, "Unknown deverberation algorithm: %d\n", params->dr_algorithm);
    }
    pp = new DRAlgorithmPrivate{member};
}

DRAlgorithm::~DRAlgorithm()
{
    delete pp->member;
    delete pp;
}

int DRAlgorithm::numChannels() const
{
    return pp->member->numChannels();
}

int DRAlgorithm::numBins() const
{
    return pp->member->numBins();
}

int DRAlgorithm::delay() const
{
    return pp->member->delay();
}

void DRAlgorithm::process(ComplexMatrix* data)
{
    pp->member->process(data);
}

void DRAlgorithm::save(std::ostream& out) const
{
    pp->member->save(out);
}

void DRAlgorithm::load(std::istream& in)
{
    pp->member->load(in);
}

}  // namespace mode
}  // namespace vexal
