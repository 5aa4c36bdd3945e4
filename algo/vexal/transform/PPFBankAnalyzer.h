#pragma once

#include "vexal/transform/PPFBankPrototypes.h"
#include "vexal/transform/SubbandAnalyzer.h"

namespace vexal {
namespace transform {

struct PPFBankAnalyzerPrivate;

// Oversampled (2x) polyphase analysis filter bank: per hop of N samples, N
// packed bins per channel of the 0.9 pre-emphasised signal.
class PPFBankAnalyzer : public SubbandAnalyzer {
public:
    PPFBankAnalyzer(int numchs, PPFWindowType type);
    PPFBankAnalyzer(int numchs, int blocksize);
    ~PPFBankAnalyzer() override;
    PPFBankAnalyzer(const PPFBankAnalyzer&) = delete;
    PPFBankAnalyzer& operator=(const PPFBankAnalyzer&) = delete;

    int numChannels() const override;
    int blockSize() const override;
    int numBins() const override;
    int freqToBin(float fs, float f) const override;
    float binToFreq(float fs, int fi) const override;
    void analyze(const Matrix* input, ComplexMatrix* output) override;
    // block: N frames of numchs interleaved samples
    void analyze(const float* block, ComplexMatrix* output);
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    void build(int numchs, int type);

    PPFBankAnalyzerPrivate* pp;
};

}  // namespace transform
}  // namespace vexal
