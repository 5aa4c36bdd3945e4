#pragma once

namespace vexal {
class ComplexMatrix;
class ComplexTensor3;
class Vector;
namespace bf {

struct PilotAuxIVAPrivate;

// Online auxiliary-function IVA over numbins frequency points with iterative
// projection, optionally guided by target probabilities of the leading sources.
class PilotAuxIVA {
public:
    // targetprob (borrowed, may be null) holds at most nummics probabilities the
    // owner rewrites before each process.
    PilotAuxIVA(int nummics, int numbins, float pilotratio, const Vector* targetprob);
    ~PilotAuxIVA();
    PilotAuxIVA(const PilotAuxIVA&) = delete;
    PilotAuxIVA& operator=(const PilotAuxIVA&) = delete;

    // Bytes of state such a core holds: its nummics + 5 tensors of nummics x
    // nummics x numbins and its per-point rows.
    static double stateBytes(int nummics, double numbins);

    int numMics() const;
    int numBins() const;
    // dataout (or null) gets the output of the current filters; then the filters learn from datain.
    void process(float forget, bool bpmax, const ComplexMatrix* datain, ComplexMatrix* dataout);
    void update(float forget, bool bpmax, const Vector* phi, const ComplexMatrix* datain);
    // Row k holds the filters of output k.
    const ComplexTensor3* outputFilter() const;
    // Column k estimates how source k reaches each channel.
    const ComplexTensor3* mixing() const;

private:
    PilotAuxIVAPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
