#pragma once

#include "vexal/bf/BFInterface.h"

namespace vexal {
class ComplexTensor3;
class Vector;
namespace transform {
class BlockMixer;
}  // namespace transform
namespace mode {
class VADAlgorithm;
}
}  // namespace vexal

namespace vexal {
namespace bf {

struct PilotTwoLevelPrivate;

// What the detector-piloted two-level beamformers share: one output per
// detector output, steered by the detector's per-bin speech probabilities.
// Per subband bin the last D blocks go through a second FFT over blocks; a
// core per bin (the member's) solves there with weights from the recent
// target and interference energies, and its filters come back as multi-tap
// block filters (lags -L0 .. A-1) in a block mixer. A sixteenth of the bins is
// re-solved per block. It reads the probabilities of the block the mode's
// detector has just processed.
//
// fcausallen is the number of causal taps A (0: 16). Negative settings, more
// outputs than microphones, causal lengths beyond 256 blocks and a state past
// the engine's budget are refused with a "vexal, <member>" error.
class PilotTwoLevel : public BFInterface {
public:
    ~PilotTwoLevel() override;
    PilotTwoLevel(const PilotTwoLevel&) = delete;
    PilotTwoLevel& operator=(const PilotTwoLevel&) = delete;

    int numMics() const override;
    int numOuts() const override;
    int numBins() const override;
    // The detector's delay plus the non-causal taps L0.
    int delay() const override;
    void lock(int n, const float* kwlen) override;
    void unlock(int n) override;
    float look(int n) const override;
    void setLook(int n, float azimuth) override;
    void process(const ComplexMatrix* in, ComplexMatrix* out) override;
    ComplexTensor3* sslData() override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

    // The block filters applied in the last process(), for measurements (read only).
    transform::BlockMixer* mixer();

protected:
    // Bytes of state a member holds for these sizes (delay: the detector's).
    using StateEstimate = double (*)(int nummics, int numouts, int numbins, int delay, int fcausallen);

    // prefix names the member in construction errors; stateBytes is the member's
    // whole state, checked against the budget before anything is allocated.
    PilotTwoLevel(const char* prefix, int fcausallen, float beta, mode::VADAlgorithm* vad, StateEstimate stateBytes);
    // Bytes of the state shared by the members: histories, energy rings, second
    // level and block filters; the cores come on top.
    static double sharedStateBytes(int nummics, int numouts, int numbins, int delay, int fcausallen);
    // The second-level FFT size D, known after construction.
    int secondLevelSize() const;
    // The weight of a sum of recent energies.
    virtual float weightOf(float energySum) const = 0;
    // (1 - p) E, the interference energy of a block.
    virtual float interferenceEnergy(float p, float e) const = 0;
    // Solves bin's core on the second-level spectra (numMics x D) and returns
    // its filters (numOuts x numMics x D, stored conjugated).
    virtual const ComplexTensor3* solve(int bin, const Vector* phitarget, const Vector* phiinterf,
                                        const ComplexMatrix* spectra) = 0;

private:
    void resolve(int bin);

    PilotTwoLevelPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
