#pragma once

#include "vexal/bf/SecondLevel.h"
#include "vexal/bf/StereoAuxIVA.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/transform/BlockMixer.h"

#include <vector>

namespace vexal {
namespace bf {

// What the stereo IVA beamformers share: the block history, one stereo core per
// subband bin over the second-level transform, the block mixer fed from their
// demixing matrices, the clean-up core over the subband bins and the steering data.
class StereoLearner {
public:
    StereoLearner(int numbins, int fcausallen, bool sslflag);
    // Bytes of state such a learner holds, for any fcausallen >= 0.
    static double stateBytes(int numbins, int fcausallen);
    ~StereoLearner();
    StereoLearner(const StereoLearner&) = delete;
    StereoLearner& operator=(const StereoLearner&) = delete;

    int numBins() const { return numbins; }
    int delay() const { return level2.lookahead(); }
    // Points of the second-level transform.
    int size() const { return level2.size(); }
    // Pushes in and re-learns the next K / 16 bins: phi null runs each core's own
    // weighting (type 0), otherwise the shared weights phi with the given type.
    void learn(const ComplexMatrix* in, float loading, int type, const Vector* phi);
    // The mixer's output of in, separated once more by the clean-up core.
    void cleanUp(const ComplexMatrix* in, float loading, ComplexMatrix* out);
    // Steering data per bin; times the clean-up core's mixing when throughCleanUp.
    ComplexTensor3* sslData(bool throughCleanUp);
    // The mixer's output of in with the filters as they stand.
    void mix(const ComplexMatrix* in, ComplexMatrix* out) { mixer.mix(in, out); }

private:
    int numbins;
    int binsperblock;
    SecondLevel level2;
    transform::BlockMixer mixer;
    ComplexTensor3 history;
    ComplexMatrix spectra;
    std::vector<StereoAuxIVA*> cores;
    StereoAuxIVA subbandcore;
    ComplexMatrix mixed;
    int cursor = 0;
    bool sslflag;
    ComplexTensor3 steering;
    ComplexTensor3 steeringmix;
};

}  // namespace bf
}  // namespace vexal
