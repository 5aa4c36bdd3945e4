#pragma once

#include "vexal/bf/BFInterface.h"

namespace vexal {
namespace mode {
class VADAlgorithm;
}
}  // namespace vexal

namespace vexal {
namespace bf {

struct MaskPFPrivate;

// Mask "beamformer": output i is microphone row i of the block that lies the
// detector's delay back, scaled bin by bin by the detector's speech probability.
// It reads the probabilities of the block the mode's detector has just
// processed; it never runs the detector itself. More outputs than microphones
// are refused with a "vexal, MaskPF" error.
class MaskPF : public BFInterface {
public:
    explicit MaskPF(mode::VADAlgorithm* vad);
    ~MaskPF() override;
    MaskPF(const MaskPF&) = delete;
    MaskPF& operator=(const MaskPF&) = delete;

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
    MaskPFPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
