#pragma once

#include "vexal/mode/TestItem.h"

namespace vexal {
class ComplexMatrix;
class Matrix;
namespace aec {
class TDE;
}
namespace transform {
class PPFBankAnalyzer;
class PPFBankSynthesizer;
}  // namespace transform
namespace mode {

class AECAlgorithm;
class HPF;
class NSAlgorithm;

// Item 200: per mic, the energy that came in over the energy that the
// configured echo canceller and suppressor let out, over the blocks in which
// the loudspeaker reference is active. Values only, no verdict.
class TestERLE : public TestItem {
public:
    explicit TestERLE(const Params* params);
    ~TestERLE() override;
    TestERLE(const TestERLE&) = delete;
    TestERLE& operator=(const TestERLE&) = delete;
    int blockSize() const override;
    void process(float* block, float* out) override;
    void report() override;

private:
    void release();

    const Params* params;
    HPF* hpf = nullptr;
    aec::TDE* tde = nullptr;
    transform::PPFBankAnalyzer* analyzer = nullptr;
    transform::PPFBankSynthesizer* synthesizer = nullptr;
    AECAlgorithm* aec = nullptr;
    NSAlgorithm* ns = nullptr;
    ComplexMatrix* spectra = nullptr;
    ComplexMatrix* micSpectra = nullptr;
    ComplexMatrix* refSpectra = nullptr;
    ComplexMatrix* nearend = nullptr;
    ComplexMatrix* echo = nullptr;
    Matrix* output = nullptr;
    std::vector<double> inEnergy, outEnergy, blockEnergy;
    int countedBlocks = 0;
};

}  // namespace mode
}  // namespace vexal
