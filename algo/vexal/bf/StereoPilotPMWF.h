#pragma once

#include "vexal/bf/PilotTwoLevel.h"

namespace vexal {
namespace bf {

struct StereoPilotPMWFPrivate;

// The two-level piloted beamformer on two-microphone PMWF cores; energy sums
// become weights as 1 / (sqrt(s) + 0.01). Other than two microphones is
// refused with a "vexal, StereoPilotPMWF" error.
class StereoPilotPMWF : public PilotTwoLevel {
public:
    StereoPilotPMWF(int fcausallen, float beta, mode::VADAlgorithm* vad);
    // Bytes of state the beamformer holds for these sizes (delay: the detector's).
    static double stateBytes(int nummics, int numouts, int numbins, int delay, int fcausallen);
    ~StereoPilotPMWF() override;

protected:
    float weightOf(float energySum) const override;
    float interferenceEnergy(float p, float e) const override;
    const ComplexTensor3* solve(int bin, const Vector* phitarget, const Vector* phiinterf,
                                const ComplexMatrix* spectra) override;

private:
    StereoPilotPMWFPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
