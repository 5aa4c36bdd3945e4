#pragma once

#include "vexal/transform/SubbandAnalyzer.h"

namespace vexal {
namespace transform {

struct STFT160Private;

// Short-time Fourier analysis with frames of 320 samples, hop 160, the square
// root of the periodic Hann window and the 160 packed bins of FFT_fft160.
class STFT160 : public SubbandAnalyzer {
public:
    explicit STFT160(int numchs);
    ~STFT160() override;
    STFT160(const STFT160&) = delete;
    STFT160& operator=(const STFT160&) = delete;

    int numChannels() const override;
    int blockSize() const override;
    int stftShift() const;
    int fftSize() const;
    int numBins() const override;
    int freqToBin(float fs, float f) const override;
    float binToFreq(float fs, int fi) const override;
    void analyze(const Matrix* in, ComplexMatrix* out) override;
    // The frames are not part of the saved state: both do nothing.
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    STFT160Private* pp;
};

}  // namespace transform
}  // namespace vexal
