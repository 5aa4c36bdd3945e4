#pragma once

#include "vexal/bf/BFInterface.h"

namespace vexal {
namespace mode {
class VADAlgorithm;
}
}  // namespace vexal

namespace vexal {
namespace bf {

struct PilotPMWFPrivate;

// PMWF beamformer steered by the detector's per-bin speech probabilities, one
// output per detector output, on two levels: per subband bin the last D blocks
// go through a second FFT over blocks, a PMWF core per bin solves there with
// weights from the recent target and interference energies, and the filters
// come back as multi-tap block filters. A sixteenth of the bins is re-solved
// per block. It reads the probabilities of the block the mode's detector has
// just processed.
//
// fcausallen is the number of causal taps (0: 16). Negative settings, more
// outputs than microphones and causal lengths beyond 256 blocks are refused
// with a "vexal, PilotPMWF" error.
class PilotPMWF : public BFInterface {
public:
    PilotPMWF(int fcausallen, float beta, mode::VADAlgorithm* vad);
    ~PilotPMWF() override;
    PilotPMWF(const PilotPMWF&) = delete;
    PilotPMWF& operator=(const PilotPMWF&) = delete;

    int numMics() const override;
    int numOuts() const override;
    int numBins() const override;
    // The detector's delay plus the non-causal taps.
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
    void resolve(int bin);

    PilotPMWFPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
