#pragma once

namespace vexal {
class ComplexMatrix;
class ComplexTensor3;
}  // namespace vexal

namespace vexal {
namespace bf {

struct StereoPMWFPrivate;

// Two-microphone PMWF: tracks the interference covariance itself and solves
// each bin in closed form with its 2 x 2 adjugate,
// w = adj(Phi_i) Phi_t u0 / trace(adj(Phi_i) Phi_t) (the determinant cancels).
// A new filter replaces a bin's old one only when its output power stays
// within 30 times microphone 0's power. beta is accepted and has no effect.
class StereoPMWF {
public:
    static const int NUM_MICS = 2;

    StereoPMWF(int numouts, int numbins);
    // Bytes of state a core of these sizes holds.
    static double stateBytes(int numouts, double numbins);
    ~StereoPMWF();
    StereoPMWF(const StereoPMWF&) = delete;
    StereoPMWF& operator=(const StereoPMWF&) = delete;

    int numMics() const;
    int numOuts() const;
    int numBins() const;
    // numOuts x 2 x numBins, stored conjugated; owned by the core.
    ComplexTensor3* filter();
    // phitarget and phiinterf: one weight per output; datain 2 x numBins;
    // dataout (numOuts x numBins) written when not null.
    void process(float forget, float beta, const float* phitarget, const float* phiinterf,
                 const ComplexMatrix* datain, ComplexMatrix* dataout);

private:
    StereoPMWFPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
