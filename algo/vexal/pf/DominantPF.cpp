/*
 * Attenuates locked channels that carry no speech. The first 100 blocks only accumulate each
 * channel's level; their mean then sets the two Gaussians of its CHMM, and later blocks feed a
 * smoothed level to that model for a speech probability. A second pass combines the probability
 * with the hangover, the lock flag and the wait counter to decide whether the row is scaled in
 * place.
 */
#include "vexal/pf/DominantPF.h"

#include "vexal/Params.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Numeric.h"
#include "vexal/vad/CHMM.h"
#include "vexal/vad/LevelModel.h"

#include <vector>

namespace vexal {
namespace pf {

struct DominantPFPrivate {
    int numchs = 0;
    int numbins = 0;
    // Counts startup blocks down to zero; it must agree with the divisor 100 that turns the summed
    // levels into a mean.
    int initBlocks = 100;
    float level = 0.0f;
    int wait = 0;
    int timeout = 0;
    std::vector<int> waitCounts;
    std::vector<int> hangover;
    std::vector<float> levels;
    std::vector<float> probs;
    std::vector<bool> locked;
    ComplexVector* row = nullptr;
    std::vector<vad::CHMM*> hmms;
};

DominantPF::DominantPF(const Params* params) : pp(new DominantPFPrivate())
{
    pp->numchs = params->numouts;
    pp->numbins = static_cast<int>(static_cast<float>(params->fsout) * params->block_size);
    pp->level = params->pf_level;
    // Durations become whole blocks, rounded down: 1.0 with a block size of 0.016 gives 62.
    pp->wait = static_cast<int>(params->pf_wait / params->block_size);
    pp->timeout = static_cast<int>(params->pf_timeout / params->block_size);
    const size_t numchs = static_cast<size_t>(pp->numchs);
    pp->waitCounts.assign(numchs, 0);
    // Hangover starts full, so a channel is not scaled before a whole timeout without speech has
    // passed.
    pp->hangover.assign(numchs, pp->timeout);
    pp->levels.assign(numchs, 0.0f);
    pp->probs.assign(numchs, 0.0f);
    pp->locked.assign(numchs, false);
    pp->row = new ComplexVector(pp->numbins, true);
    for (size_t i = 0; i < numchs; ++i) {
        vad::CHMM* hmm = new vad::CHMM();
        vad::applyLevelModelSettings(hmm, params);
        pp->hmms.push_back(hmm);
    }
}

DominantPF::~DominantPF()
{
    for (vad::CHMM* hmm : pp->hmms)
        delete hmm;
    delete pp->row;
    delete pp;
}

int DominantPF::numChannels() const
{
    return pp->numchs;
}

int DominantPF::numBins() const
{
    return pp->numbins;
}

int DominantPF::delay() const
{
    return 0;
}

void DominantPF::process(ComplexMatrix* data)
{
    VEXAL_ASSERT(data->numRows() == pp->numchs && data->numColumns() == pp->numbins);
    for (int i = 0; i < pp->numchs; ++i) {
        float c = powerToDb(BLAS::rowPower(data, i) * static_cast<float>(pp->numbins));
        if (c < 0.0f)
            c = 0.0f;
        // During startup this stands in for the model's answer; being above 0.5, it keeps the
        // hangover full and prevents scaling.
        float p = 0.8f;
        if (pp->initBlocks <= 0) {
            pp->levels[i] = static_cast<float>(0.9 * pp->levels[i] + (1.0 - 0.9) * c);
            p = pp->hmms[i]->update(pp->levels[i])[1];
        } else {
            // Until startup ends, levels holds a running sum of levels in dB, not a smoothed
            // value.
            pp->levels[i] += c;
        }
        pp->probs[i] = p;
    }
    if (pp->initBlocks > 0) {
        pp->initBlocks -= 1;
        if (pp->initBlocks == 0)
            for (int i = 0; i < pp->numchs; ++i) {
                pp->levels[i] = pp->levels[i] / 100.0f;
                pp->hmms[i]->setGaussian(0, pp->levels[i], 10.0f);
                // State 1, whose probability process reads, is centred minSNR above the measured
                // startup level.
                pp->hmms[i]->setGaussian(1, pp->hmms[i]->minSNR() + pp->levels[i], 20.0f);
            }
    }
    for (int i = 0; i < pp->numchs; ++i) {
        // The wait runs only while the channel is locked, and regardless of whether there is
        // speech.
        if (pp->locked[i] && pp->waitCounts[i] > 0)
            pp->waitCounts[i] -= 1;
        if (pp->probs[i] >= 0.5f) {
            pp->hangover[i] = pp->timeout;
        } else if (pp->hangover[i] > 0) {
            // With a timeout of 3, three blocks below 0.5 use up the hangover and the fourth is
            // the first that can be scaled.
            pp->hangover[i] -= 1;
        } else if (pp->level != 1.0f && pp->locked[i] && pp->waitCounts[i] < 1) {
            data->viewRow(i, pp->row);
            BLAS::scale(pp->level, pp->row, pp->row);
        }
    }
}

void DominantPF::lock(int n, const float*)
{
    VEXAL_ASSERT(n >= 0 && n < pp->numchs);
    pp->locked[n] = true;
    // Locking again restarts the wait, even if the channel was already locked.
    pp->waitCounts[n] = pp->wait;
}

void DominantPF::unlock(int n)
{
    VEXAL_ASSERT(n >= 0 && n < pp->numchs);
    pp->locked[n] = false;
}

void DominantPF::save(std::ostream&) const {}

void DominantPF::load(std::istream&) {}

}  // namespace pf
}  // namespace vexal
