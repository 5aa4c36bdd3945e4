#pragma once

namespace vexal {
class ComplexVector;
class ComplexMatrix;
}

namespace vexal {
namespace aec {

struct CSAECFDGeneral2Private;

// Frequency-domain adaptive echo filter for one microphone: per reference and
// bin a filter over the last aflen blocks, adapted by a normalised step, with
// a reference-activity gate, a backup filter set chosen per bin and an output
// that is never louder than the microphone.
class CSAECFDGeneral2 {
public:
    CSAECFDGeneral2(int fs, int numrefs, int aflen, int numbins);
    ~CSAECFDGeneral2();
    CSAECFDGeneral2(const CSAECFDGeneral2&) = delete;
    CSAECFDGeneral2& operator=(const CSAECFDGeneral2&) = delete;

    int numRefs() const;
    int numBins() const;
    int filterLength() const;
    bool isActive() const;
    bool isConverged() const;

    void setReserved(float value);
    void setStepSize(float value);
    void setIdleStep(float value);
    void setGate(int value);
    void setBackupFilter(int value);
    void setProportionate(int value);
    void setProportionMix(float value);
    void setUpdateAfterOutput(int value);
    void setIterations(int value);
    void setErrorMode(int value);
    void setNormMode(int value);
    void setNormWeight(float value);

    // mic: numbins values, ref: numrefs x numbins; nearend and echo receive the
    // echo-cancelled microphone and the echo estimate. All four are distinct.
    void process(const ComplexVector* mic, const ComplexMatrix* ref, ComplexVector* nearend, ComplexVector* echo);

    // Band edges and counters derived from fs and numbins (exposed for tests).
    int lowBin() const;
    int highBin() const;
    int activityReset() const;
    int convergeCountStart() const;

private:
    void runFilter(bool backup);
    void adapt();
    void updateTapWeights();
    CSAECFDGeneral2Private* pp;
};

// Applies a tuning array to a core: values[0] is the count, values[k] the
// value of setting k (1 to 12, in setter order), applied while count > k - 1.
void applySettings(CSAECFDGeneral2* core, const float* values);

}  // namespace aec
}  // namespace vexal
