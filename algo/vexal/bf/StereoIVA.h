#pragma once

#include "vexal/bf/BFInterface.h"

namespace vexal {
namespace bf {

struct StereoIVAPrivate;

// Two microphones into two outputs by convolutive stereo IVA per subband bin;
// level 2 adds a clean-up core over the subband bins, other levels share one
// set of weights across the bins (level 1 and 3 also choose the core's scaling).
class StereoIVA : public BFInterface {
public:
    StereoIVA(int numbins, int fcausallen, int level, bool sslflag);
    // Bytes of state such a beamformer holds, for any fcausallen >= 0.
    static double stateBytes(int numbins, int fcausallen);
    ~StereoIVA() override;
    StereoIVA(const StereoIVA&) = delete;
    StereoIVA& operator=(const StereoIVA&) = delete;

    int numMics() const override;
    int numOuts() const override;
    int numBins() const override;
    int delay() const override;
    void lock(int n, const float* kwlen) override;
    void unlock(int n) override;
    float look(int n) const override;
    void setLook(int n, float azimuth) override;
    void process(const ComplexMatrix* in, ComplexMatrix* out) override;
    ComplexTensor3* sslData() override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    StereoIVAPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
