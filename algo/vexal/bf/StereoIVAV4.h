#pragma once

#include "vexal/bf/BFInterface.h"

namespace vexal {
namespace bf {

struct StereoIVAV4Private;

// Two microphones into two outputs by convolutive stereo IVA per subband bin,
// always with the clean-up core; level is the diagonal loading (0.0001 when <= 0).
class StereoIVAV4 : public BFInterface {
public:
    StereoIVAV4(int numbins, int fcausallen, float level, bool sslflag);
    // Bytes of state such a beamformer holds, for any fcausallen >= 0.
    static double stateBytes(int numbins, int fcausallen);
    ~StereoIVAV4() override;
    StereoIVAV4(const StereoIVAV4&) = delete;
    StereoIVAV4& operator=(const StereoIVAV4&) = delete;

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
    StereoIVAV4Private* pp;
};

}  // namespace bf
}  // namespace vexal
