/*
 * Builds one post-filter according to pf_algorithm when constructed, then passes the block
 * processing, locking and state calls straight to it, so the choice is made once and no per-block
 * switch is needed. The bypass and PWFPF members take their bin count from the VAD holder, which
 * must therefore exist first. An unknown number is refused before the private record is allocated.
 */
#include "vexal/mode/PFAlgorithm.h"

#include "vexal/Params.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/pf/DominantPF.h"
#include "vexal/pf/ExclusivePF.h"
#include "vexal/pf/PFBypass.h"
#include "vexal/pf/PWFPF.h"
#include "vexal/pf/VADPF.h"
#include "vexal/util/Error.h"

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, PFAlgorithm";

}  // namespace

struct PFAlgorithmPrivate {
    const Params* params;
    pf::PFInterface* member;
};

PFAlgorithm::PFAlgorithm(const Params* params, VADAlgorithm* vad) : pp(nullptr)
{
    pf::PFInterface* member = nullptr;
    switch (params->pf_algorithm) {
    case 0:
        member = new pf::PFBypass(params->numouts, vad->numBins());
        break;
    case 1:
        member = new pf::VADPF(params, vad);
        break;
    case 2:
        member = new pf::ExclusivePF(params);
        break;
    case 3:
        member = new pf::DominantPF(params);
        break;
    case 4:
        member = new pf::PWFPF(params->numouts, vad->numBins(), 0, params->pf_level);
        break;
    default:
        raiseError(kPrefix, "Unsupported PF algorithm: %d", params->pf_algorithm);
    }
    pp = new PFAlgorithmPrivate{params, member};
    // Starts with the channels locked when bf_islocked is set, so the first block already meets a
    // locked member. The loop uses the member's own channel count, and no kwlen values are passed.
    if (params->bf_islocked)
        for (int n = 0; n < member->numChannels(); ++n)
            member->lock(n, nullptr);
}

PFAlgorithm::~PFAlgorithm()
{
    // The member is reached through pp, so it has to go before the record.
    delete pp->member;
    delete pp;
}

int PFAlgorithm::numChannels() const
{
    return pp->member->numChannels();
}

int PFAlgorithm::delay() const
{
    return pp->member->delay();
}

void PFAlgorithm::process(ComplexMatrix* data)
{
    pp->member->process(data);
}

void PFAlgorithm::lock(int n, const float* kwlen)
{
    pp->member->lock(n, kwlen);
}

void PFAlgorithm::unlock(int n)
{
    pp->member->unlock(n);
}

void PFAlgorithm::save(std::ostream& out) const
{
    pp->member->save(out);
}

void PFAlgorithm::load(std::istream& in)
{
    pp->member->load(in);
}

}  // namespace mode
}  // namespace vexal
