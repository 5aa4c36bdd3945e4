#pragma once

#include "vexal/transform/PPFBankPrototypes.h"
#include "vexal/transform/SubbandSynthesizer.h"

namespace vexal {
namespace transform {

struct PPFBankSynthesizerPrivate;

// Weighted overlap-add synthesis matching PPFBankAnalyzer, with the 0.9 de-emphasis.
class PPFBankSynthesizer : public SubbandSynthesizer {
public:
    PPFBankSynthesizer(int numchs, PPFWindowType type);
    PPFBankSynthesizer(int numchs, int blocksize);
    ~PPFBankSynthesizer() override;
    PPFBankSynthesizer(const PPFBankSynthesizer&) = delete;
    PPFBankSynthesizer& operator=(const PPFBankSynthesizer&) = delete;

    int numChannels() const override;
    int blockSize() const override;
    int numBins() const override;
    int delay() const override;
    // With a 160-sample hop the rows of input are overwritten by time samples.
    void synthesize(ComplexMatrix* input, Matrix* output) override;
    // block: N frames of numchs interleaved samples
    void synthesize(ComplexMatrix* input, float* block);
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    void build(int numchs, int type);

    PPFBankSynthesizerPrivate* pp;
};

}  // namespace transform
}  // namespace vexal
