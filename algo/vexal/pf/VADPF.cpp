/*
 * Scales or passes blocks of channel data according to a voice detector that it uses but does not
 * delete. process() refills a countdown when the probability reaches 0.5, spends one step on each
 * block below that, and scales only when the countdown is used up.
 */
#include "vexal/pf/VADPF.h"

#include "vexal/Params.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/mode/VADAlgorithm.h"

namespace vexal {
namespace pf {

struct VADPFPrivate {
    int numchs;
    int timeout;
    float level;
    mode::VADAlgorithm* vad;
    int hangover;
};

VADPF::VADPF(const Params* params, mode::VADAlgorithm* vad) : pp(nullptr)
{
    // The cast drops any fraction of a block. The countdown starts full: with timeout 3, three
    // blocks below 0.5 pass unchanged and the fourth is scaled.
    const int timeout = static_cast<int>(params->pf_timeout / params->block_size);
    pp = new VADPFPrivate{params->numouts, timeout, params->pf_level, vad, timeout};
}

VADPF::~VADPF()
{
    delete pp;
}

int VADPF::numChannels() const
{
    return pp->numchs;
}

int VADPF::numBins() const
{
    return pp->vad->numBins();
}

int VADPF::delay() const
{
    return 0;
}

void VADPF::process(ComplexMatrix* data)
{
    if (pp->level == 1.0f)
        return;
    if (pp->vad->prob(0) >= 0.5f)
        pp->hangover = pp->timeout;
    else if (pp->hangover < 1)
        BLAS::scale(pp->level, data, data);
    else
        pp->hangover -= 1;
}

void VADPF::lock(int, const float*) {}

void VADPF::unlock(int) {}

void VADPF::save(std::ostream&) const {}

void VADPF::load(std::istream&) {}

}  // namespace pf
}  // namespace vexal
