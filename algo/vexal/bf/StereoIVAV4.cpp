/*
 * Separates two microphones into two outputs by handing each block to a StereoLearner twice, first
 * to learn from it and then to filter it. The mixer taps applied to a block thus already include
 * what that block taught. One loading value, fixed at construction, serves both steps.
 */
#include "vexal/bf/StereoIVAV4.h"

#include "vexal/bf/StereoLearner.h"
#include "vexal/util/Assert.h"

namespace vexal {
namespace bf {

struct StereoIVAV4Private {
    float loading;
    StereoLearner learner;

    // The comparison sends zero, negative and NaN levels to 0.0001, while 0.002 is kept as given.
    StereoIVAV4Private(int numbins, int fcausallen, float level, bool sslflag)
        : loading(level > 0.0f ? level : 0.0001f), learner(numbins, fcausallen, sslflag)
    {
    }
};

StereoIVAV4::StereoIVAV4(int numbins, int fcausallen, float level, bool sslflag)
{
    VEXAL_ASSERT(numbins > 0);
    VEXAL_ASSERT(fcausallen >= 0);
    pp = new StereoIVAV4Private(numbins, fcausallen, level, sslflag);
}

double StereoIVAV4::stateBytes(int numbins, int fcausallen)
{
    return StereoLearner::stateBytes(numbins, fcausallen);
}

StereoIVAV4::~StereoIVAV4()
{
    delete pp;
}

int StereoIVAV4::numMics() const
{
    return 2;
}

int StereoIVAV4::numOuts() const
{
    return 2;
}

int StereoIVAV4::numBins() const
{
    return pp->learner.numBins();
}

int StereoIVAV4::delay() const
{
    return pp->learner.delay();
}

void StereoIVAV4::lock(int, const float*) {}

void StereoIVAV4::unlock(int) {}

float StereoIVAV4::look(int) const
{
    return 0.0f;
}

void StereoIVAV4::setLook(int, float) {}

void StereoIVAV4::process(const ComplexMatrix* in, ComplexMatrix* out)
{
    VEXAL_ASSERT(in->numRows() == numMics() && in->numColumns() == numBins());
    VEXAL_ASSERT(out->numRows() == numOuts() && out->numColumns() == numBins());
    // With phi null each core derives its own weights from its output, and the type argument is
    // not read.
    pp->learner.learn(in, pp->loading, 0, nullptr);
    pp->learner.cleanUp(in, pp->loading, out);
}

ComplexTensor3* StereoIVAV4::sslData()
{
    // The output has passed through the clean-up core, so its mixing is included here too.
    return pp->learner.sslData(true);
}

void StereoIVAV4::save(std::ostream&) const {}

void StereoIVAV4::load(std::istream&) {}

}  // namespace bf
}  // namespace vexal
