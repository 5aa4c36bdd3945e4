/*
 * Declares the mic alignment test, which owns its transforms and buffers through raw pointers;
 * that is why copying is deleted.
 */
#pragma once

#include "vexal/mode/TestItem.h"

namespace vexal {
class ComplexMatrix;
class ComplexVector;
class Matrix;
class Vector;
namespace transform {
class FFT_fft160;
class STFT160;
}  // namespace transform
namespace mode {

// Item 104: the lag of every mic pair's phase-transform cross-correlation;
// only pairs at lag 0 pass.
class TestPhaseDiff : public TestItem {
public:
    explicit TestPhaseDiff(const Params* params);
    ~TestPhaseDiff() override;
    TestPhaseDiff(const TestPhaseDiff&) = delete;
    TestPhaseDiff& operator=(const TestPhaseDiff&) = delete;
    int blockSize() const override;
    void process(float* block, float* out) override;
    void report() override;
    void markNonFinite(int channel) override;

private:
    void release();

    const Params* params;
    transform::STFT160* stft = nullptr;
    transform::FFT_fft160* fft = nullptr;
    Matrix* micBlock = nullptr;
    ComplexMatrix* spectra = nullptr;
    // Running sums, one row per mic pair; report() normalizes them in place.
    ComplexMatrix* crossSums = nullptr;
    // Set by report() to one row of crossSums at a time.
    ComplexVector* crossRow = nullptr;
    Vector* lags = nullptr;
    // One flag per mic, none for references; once set it stays set.
    std::vector<bool> bad;
    int numBlocks = 0;
};

}  // namespace mode
}  // namespace vexal
