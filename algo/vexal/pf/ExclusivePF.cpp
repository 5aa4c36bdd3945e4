/*
 * Turns down channels that are neither loud in absolute terms nor clearly above the average of the
 * others. Each block, process measures all row powers once, then compares every channel in dB with
 * the two thresholds; passing either refills its hangover, and failing both drains it until the
 * row is scaled in place. The lock calls have no effect on this decision.
 */
#include "vexal/pf/ExclusivePF.h"

#include "vexal/Params.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Numeric.h"

#include <vector>

namespace vexal {
namespace pf {

struct ExclusivePFPrivate {
    int numchs;
    int numbins;
    int timeout;
    float level;
    float resFloor;
    float speechMinSNR;
    ComplexVector* row;
    Vector* powers;
    std::vector<int> hangover;
};

ExclusivePF::ExclusivePF(const Params* params) : pp(nullptr)
{
    const int numchs = params->numouts;
    const int numbins = static_cast<int>(static_cast<float>(params->fsout) * params->block_size);
    const int timeout = static_cast<int>(params->pf_timeout / params->block_size);
    // The initialisers are positional, so their order must follow the fields of
    // ExclusivePFPrivate.
    pp = new ExclusivePFPrivate{numchs,
                                numbins,
                                timeout,
                                params->pf_level,
                                params->pf_res_floor,
                                params->pf_speech_minsnr,
                                new ComplexVector(numbins, true),
                                new Vector(numchs),
                                std::vector<int>(static_cast<size_t>(numchs), timeout)};
}

ExclusivePF::~ExclusivePF()
{
    delete pp->row;
    delete pp->powers;
    delete pp;
}

int ExclusivePF::numChannels() const
{
    return pp->numchs;
}

int ExclusivePF::numBins() const
{
    return pp->numbins;
}

int ExclusivePF::delay() const
{
    return 0;
}

void ExclusivePF::process(ComplexMatrix* data)
{
    // Returning here also leaves the hangover counters untouched.
    if (pp->level == 1.0f)
        return;
    VEXAL_ASSERT(data->numRows() == numChannels());
    BLAS::rowPowers(data, pp->powers);
    BLAS::scale(1.0f / static_cast<float>(data->numColumns()), pp->powers, pp->powers);
    // Taken before any row is scaled, so turning down one channel does not alter the comparison
    // for later ones.
    const float total = BLAS::sum(pp->powers);
    for (int i = 0; i < pp->numchs; ++i) {
        const float own = pp->powers->get(i);
        const float d = powerToDb(own);
        // One channel has no others: their level is the floor of powerToDb.
        const float o = pp->numchs > 1 ? powerToDb((total - own) / static_cast<float>(pp->numchs - 1)) : -75.0f;
        // With a minimum SNR of 6, a channel at -50 dB against others at -60 dB counts as active
        // even when it is below resFloor.
        if (d >= pp->resFloor || d - o >= pp->speechMinSNR) {
            pp->hangover[i] = pp->timeout;
        } else if (pp->hangover[i] < 1) {
            data->viewRow(i, pp->row);
            BLAS::scale(pp->level, pp->row, pp->row);
        } else {
            pp->hangover[i] -= 1;
        }
    }
}

void ExclusivePF::lock(int, const float*) {}

void ExclusivePF::unlock(int) {}

void ExclusivePF::save(std::ostream&) const {}

void ExclusivePF::load(std::istream&) {}

}  // namespace pf
}  // namespace vexal
