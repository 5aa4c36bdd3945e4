#pragma once

#include "vexal/bf/PilotTwoLevel.h"

namespace vexal {
namespace bf {

struct PilotPMWFPrivate;

// The two-level piloted beamformer on PMWF cores (one per subband bin, forget
// 0.99, the given beta); energy sums become weights as max(s, 0.01)^-0.9.
class PilotPMWF : public PilotTwoLevel {
public:
    PilotPMWF(int fcausallen, float beta, mode::VADAlgorithm* vad);
    // Bytes of state the beamformer holds for these sizes (delay: the detector's).
    static double stateBytes(int nummics, int numouts, int numbins, int delay, int fcausallen);
    ~PilotPMWF() override;

protected:
    float weightOf(float energySum) const override;
    float interferenceEnergy(float p, float e) const override;
    const ComplexTensor3* solve(int bin, const Vector* phitarget, const Vector* phiinterf,
                                const ComplexMatrix* spectra) override;

private:
    PilotPMWFPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
