#pragma once

#include "vexal/transform/SubbandAnalyzer.h"

namespace vexal {
namespace transform {

struct MultiSTFTPrivate;

// Short-time Fourier analysis: frames of fftsize samples (a power of two),
// advanced by stftshift per call, full real spectrum of fftsize/2 + 1 bins.
class MultiSTFT : public SubbandAnalyzer {
public:
    MultiSTFT(int numchs, int stftshift, int fftsize);
    ~MultiSTFT() override;
    MultiSTFT(const MultiSTFT&) = delete;
    MultiSTFT& operator=(const MultiSTFT&) = delete;

    int numChannels() const override;
    int blockSize() const override;
    int stftShift() const;
    int fftSize() const;
    int numBins() const override;
    int freqToBin(float fs, float f) const override;
    float binToFreq(float fs, int fi) const override;
    void analyze(const vexal::Matrix* in, vexal::ComplexMatrix* out) override;
    // block: stftshift frames of numchs interleaved samples
    void analyze(const float* block, vexal::ComplexMatrix* out);
    // The frames are not part of the saved state: both do nothing.
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    void transformAll(vexal::ComplexMatrix* out);

    MultiSTFTPrivate* pp;
};

}  // namespace transform
}  // namespace vexal
