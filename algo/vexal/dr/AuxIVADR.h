#pragma once

namespace vexal {
class ComplexMatrix;
}

namespace vexal {
namespace dr {

struct AuxIVADRPrivate;

// Per channel and bin, a single-tap predictor of a signal from a delayed
// signal, fitted by reweighted least squares: weights are the prediction
// error's power raised to -0.9 (per bin, or one per channel), statistics
// forget exponentially.
class AuxIVADR {
public:
    AuxIVADR(int numchs, int numbins, float forget, bool perbin);
    // Bytes of state a predictor of these sizes holds.
    static double stateBytes(int numchs, double numbins);
    ~AuxIVADR();
    AuxIVADR(const AuxIVADR&) = delete;
    AuxIVADR& operator=(const AuxIVADR&) = delete;

    int numChannels() const;
    int numBins() const;
    // G, numChannels x numBins; the prediction is G .* delta.
    ComplexMatrix* filter();
    // mic becomes the prediction error (never larger than mic in |re| + |im|);
    // delta is read only.
    void process(ComplexMatrix* mic, const ComplexMatrix* delta);

private:
    AuxIVADRPrivate* pp;
};

}  // namespace dr
}  // namespace vexal
