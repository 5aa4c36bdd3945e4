#pragma once

#include "vexal/mode/TestItem.h"

namespace vexal {
class ComplexMatrix;
class Matrix;
namespace transform {
class PPFBankAnalyzer;
}
namespace mode {

class HPF;

// Item 105: long-term power spectrum of every mic in dB, judged for shape
// similarity between mics and against per-bin bounds.
class TestFreq : public TestItem {
public:
    explicit TestFreq(const Params* params);
    ~TestFreq() override;
    TestFreq(const TestFreq&) = delete;
    TestFreq& operator=(const TestFreq&) = delete;
    int blockSize() const override;
    void process(float* block, float* out) override;
    void report() override;
    void markNonFinite(int channel) override;

private:
    void release();

    const Params* params;
    HPF* hpf = nullptr;
    transform::PPFBankAnalyzer* analyzer = nullptr;
    ComplexMatrix* spectra = nullptr;
    Matrix* powerSums = nullptr;
    std::vector<double> energy;
    std::vector<bool> bad;
    int numBlocks = 0;
};

}  // namespace mode
}  // namespace vexal
