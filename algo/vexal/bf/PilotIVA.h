#pragma once

#include "vexal/bf/BFInterface.h"

namespace vexal {
namespace mode {
class VADAlgorithm;
}
namespace bf {

struct PilotIVAPrivate;

// Convolutive IVA per subband bin over a second-level transform of the block
// history, each output steered by the VAD's probabilities of that output.
class PilotIVA : public BFInterface {
public:
    // vad must outlive the beamformer and have no more outputs than microphones.
    PilotIVA(int fcausallen, float pilotratio, mode::VADAlgorithm* vad);
    // Bytes of state such a beamformer holds over a detector of nummics, numouts,
    // numbins and delay blocks, for any fcausallen >= 0.
    static double stateBytes(int nummics, int numouts, int numbins, int delay, int fcausallen);
    ~PilotIVA() override;
    PilotIVA(const PilotIVA&) = delete;
    PilotIVA& operator=(const PilotIVA&) = delete;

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
    PilotIVAPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
