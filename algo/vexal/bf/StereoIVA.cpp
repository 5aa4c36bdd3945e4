/*
 * Separates two microphones into two outputs in one of two ways, chosen by level. At level 2 the
 * learner runs first with each core weighting itself, and the clean-up stage then produces the
 * output. At other levels the block is mixed with the filters as they stand, its output feeds the
 * shared weights, and learning comes last, so what a block teaches is heard from the next one on.
 */
#include "vexal/bf/StereoIVA.h"

#include "vexal/bf/EnergyWeights.h"
#include "vexal/bf/StereoLearner.h"
#include "vexal/util/Assert.h"

namespace vexal {
namespace bf {

struct StereoIVAPrivate {
    int level;
    // Must stay declared before weights, whose size is read from learner.size() during
    // construction.
    StereoLearner learner;
    EnergyWeights weights;

    StereoIVAPrivate(int numbins, int fcausallen, int lv, bool sslflag)
        : level(lv), learner(numbins, fcausallen, sslflag), weights(2, learner.size() / 2)
    {
    }
};

StereoIVA::StereoIVA(int numbins, int fcausallen, int level, bool sslflag)
{
    VEXAL_ASSERT(numbins > 0);
    VEXAL_ASSERT(fcausallen >= 0);
    pp = new StereoIVAPrivate(numbins, fcausallen, level, sslflag);
}

double StereoIVA::stateBytes(int numbins, int fcausallen)
{
    return StereoLearner::stateBytes(numbins, fcausallen);
}

StereoIVA::~StereoIVA()
{
    delete pp;
}

int StereoIVA::numMics() const
{
    return 2;
}

int StereoIVA::numOuts() const
{
    return 2;
}

int StereoIVA::numBins() const
{
    return pp->learner.numBins();
}

int StereoIVA::delay() const
{
    return pp->learner.delay();
}

void StereoIVA::lock(int, const float*) {}

void StereoIVA::unlock(int) {}

float StereoIVA::look(int) const
{
    return 0.0f;
}

void StereoIVA::setLook(int, float) {}

void StereoIVA::process(const ComplexMatrix* in, ComplexMatrix* out)
{
    VEXAL_ASSERT(in->numRows() == numMics() && in->numColumns() == numBins());
    VEXAL_ASSERT(out->numRows() == numOuts() && out->numColumns() == numBins());
    StereoIVAPrivate& d = *pp;
    if (d.level == 2) {
        d.learner.learn(in, 0.001f, 0, nullptr);
        d.learner.cleanUp(in, 0.001f, out);
        return;
    }
    // The order matters: the weights are computed from this output, and learn() overwrites taps in
    // the mixer that produced it.
    d.learner.mix(in, out);
    d.weights.push(out);
    d.learner.learn(in, 0.001f, d.level, d.weights.phi());
}

ComplexTensor3* StereoIVA::sslData()
{
    // Only level 2 sends audio through the clean-up core, so only there does its mixing belong in
    // the steering data.
    return pp->learner.sslData(pp->level == 2);
}

void StereoIVA::save(std::ostream&) const {}

void StereoIVA::load(std::istream&) {}

}  // namespace bf
}  // namespace vexal
