#pragma once

#include "vexal/transform/FFTInterface.h"

namespace vexal {
namespace transform {

// In-place power-of-two transforms in single precision (see FFT_radix4.cpp).
// ip and w are the caller's zero-filled work area and table, built on the first
// call: n2 (complex) or n (real) entries each.
// n2 is twice the number of complex points in a; sign +1 sums with e^{+j...}.
void complexFourierTransform(int n2, int sign, float* a, int* ip, float* w);
// Sign +1: a[0] = DC, a[1] = Nyquist, a[2k] / a[2k+1] = cosine / sine sums;
// sign -1 inverts that up to a factor n/2.
void realFourierTransform(int n, int sign, float* a, int* ip, float* w);

struct FFT_radix4Private;

// Power-of-two back end; real spectra in the full layout of n/2 + 1 bins.
class FFT_radix4 : public FFTInterface {
public:
    explicit FFT_radix4(int fftsize);
    ~FFT_radix4() override;
    FFT_radix4(const FFT_radix4&) = delete;
    FFT_radix4& operator=(const FFT_radix4&) = delete;

    const char* name() const override;
    int fftSize() const override;
    void realForward(const vexal::Vector* x, vexal::ComplexVector* fx) override;
    void realInverse(const vexal::ComplexVector* fx, vexal::Vector* x) override;
    void complexForward(const vexal::ComplexVector* x, vexal::ComplexVector* fx) override;
    void complexInverse(const vexal::ComplexVector* fx, vexal::ComplexVector* x) override;

private:
    FFT_radix4Private* pp;
};

}  // namespace transform
}  // namespace vexal
