/*
 * Gives one speech probability per block from the level of the first channel. The first 100 blocks
 * only measure the average level, which then places the two Gaussians of the state model. After
 * that, each block's level is smoothed and passed to the model, whose posterior for state 1
 * becomes the result. That one value serves for all bins and outputs, and the look and lock calls
 * have no effect.
 */
#include "vexal/vad/DominantVAD.h"

#include "vexal/Params.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Numeric.h"
#include "vexal/vad/CHMM.h"
#include "vexal/vad/LevelModel.h"

namespace vexal {
namespace vad {

struct DominantVADPrivate {
    // Borrowed: the destructor does not delete it, and numMics reads it on each call, so it must
    // outlive the detector.
    const Params* params;
    int numbins;
    int initBlocks;
    // Sum of the block levels in dB during the first 100 blocks, their smoothed value afterwards.
    float level;
    float speechProb;
    CHMM* hmm;
};

DominantVAD::DominantVAD(const Params* params, int numbins) : pp(nullptr)
{
    VEXAL_ASSERT(numbins > 0);
    pp = new DominantVADPrivate{params, numbins, 100, 0.0f, 0.0f, new CHMM()};
    applyLevelModelSettings(pp->hmm, params);
}

DominantVAD::~DominantVAD()
{
    delete pp->hmm;
    delete pp;
}

int DominantVAD::numMics() const
{
    return pp->params->nummics;
}

int DominantVAD::numOuts() const
{
    return 1;
}

int DominantVAD::numBins() const
{
    return pp->numbins;
}

int DominantVAD::delay() const
{
    // How late the decision is, in blocks; the detector itself delays nothing.
    return decisionDelay(pp->numbins);
}

float DominantVAD::look(int) const
{
    return 0.0f;
}

void DominantVAD::setLook(int, float) {}

void DominantVAD::lock(int, const float*) {}

void DominantVAD::unlock(int) {}

void DominantVAD::process(const ComplexMatrix* data)
{
    VEXAL_ASSERT(data->numRows() == numMics() && data->numColumns() == numBins());
    const float power = BLAS::rowPower(data, 0);
    const float d = powerToDb(power * static_cast<float>(pp->numbins));
    if (pp->initBlocks > 0) {
        pp->level += d;
        pp->initBlocks -= 1;
        if (pp->initBlocks == 0) {
            // The divisor must equal the initBlocks count set in the constructor.
            pp->level = pp->level / 100.0f;
            // The noise state goes first because setGaussian checks state 1 against its mean. With
            // an average of -40 dB and a minSNR of 3, the means become -40 and -37.
            pp->hmm->setGaussian(0, pp->level, 10.0f);
            pp->hmm->setGaussian(1, pp->hmm->minSNR() + pp->level, 20.0f);
        }
        // A fixed probability stands in until the model is in use, the 100th block included.
        pp->speechProb = 0.8f;
        return;
    }
    // A tenth of each new level enters: from -40, a block at -20 dB gives -38.
    pp->level = static_cast<float>(0.9 * pp->level + (1.0 - 0.9) * d);
    pp->speechProb = pp->hmm->update(pp->level)[1];
}

float DominantVAD::binProb(int, int) const
{
    return pp->speechProb;
}

void DominantVAD::save(std::ostream&) const {}

void DominantVAD::load(std::istream&) {}

void DominantVAD::print() const
{
    pp->hmm->print();
}

}  // namespace vad
}  // namespace vexal
