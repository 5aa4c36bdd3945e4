#pragma once

#include "vexal/mode/Feature.h"

namespace vexal {
struct Params;
class Vector;
namespace bf {
class Fixed;
}
namespace transform {
class PPFBankSynthesizer;
}
namespace mode {

class AECAlgorithm;
class BFAlgorithm;
class NSAlgorithm;
class VADAlgorithm;

// Features 4 and 5: an echo-cancellation and beamforming chain's output stacked
// with the aligned reference and echo-estimate spectra, resynthesised (4) or as
// scaled real and imaginary parts per bin (5).
class AECAFRefEcho : public Feature {
public:
    // params is borrowed and must outlive the feature; pilots may be null.
    AECAFRefEcho(const Params* params, Vector* pilots);
    ~AECAFRefEcho() override;
    AECAFRefEcho(const AECAFRefEcho&) = delete;
    AECAFRefEcho& operator=(const AECAFRefEcho&) = delete;

    int numMics() const override;
    int numRefs() const override;
    int numOuts() const override;
    int numBins() const override;
    int outputBlockSize() const override;
    int delay() const override;
    void extract(const ComplexMatrix* datain, float* out) override;
    ComplexMatrix* complexOutput() override;
    Matrix* realOutput() override;

private:
    void release();

    const Params* params;
    Params* localParams = nullptr;
    transform::PPFBankSynthesizer* synthesizer = nullptr;
    bf::Fixed* fixed = nullptr;
    AECAlgorithm* aec = nullptr;
    VADAlgorithm* vad = nullptr;
    BFAlgorithm* bf = nullptr;
    NSAlgorithm* ns = nullptr;
    ComplexMatrix* micSpectra = nullptr;
    ComplexMatrix* refSpectra = nullptr;
    ComplexMatrix* beams = nullptr;
    ComplexMatrix* nearend = nullptr;
    ComplexMatrix* echo = nullptr;
    ComplexMatrix* bfOutput = nullptr;
    ComplexMatrix* output = nullptr;
};

}  // namespace mode
}  // namespace vexal
