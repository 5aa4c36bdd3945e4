#pragma once

#include "vexal/blas/Complex.h"
#include "vexal/transform/FFTInterface.h"

namespace vexal {
namespace transform {

// Fixed-size core shared by the 160-sample hop transforms. The twiddle tables
// are process-wide and built once by fft160Init.
void fft160Init();
// Forward 160-point transform (negative exponent, unscaled); input unchanged.
void fft160Complex(const Complex* in, Complex* out);
// Conjugates in (in place), then out = conj(forward(in)) / 320: half the true inverse.
void fft160ComplexInverse(Complex* in, Complex* out);
// 320-point real transform in place. Forward (+1) leaves the packed layout:
// bin 0 = (DC, Nyquist), bins 1..159 the spectrum except bin 80, which comes
// out conjugated. Inverse (-1) reads the same layout and scales by 1/320.
void fft320Real(float* a, int direction);

struct FFT_fft160Private;

// 320-point real / 160-point complex back end with the packed real layout.
class FFT_fft160 : public FFTInterface {
public:
    FFT_fft160();
    ~FFT_fft160() override;
    FFT_fft160(const FFT_fft160&) = delete;
    FFT_fft160& operator=(const FFT_fft160&) = delete;

    const char* name() const override;
    int fftSize() const override;
    void realForward(const Vector* x, ComplexVector* fx) override;
    void realInverse(const ComplexVector* fx, Vector* x) override;
    void complexForward(const ComplexVector* x, ComplexVector* fx) override;
    void complexInverse(const ComplexVector* fx, ComplexVector* x) override;

private:
    FFT_fft160Private* pp;
};

}  // namespace transform
}  // namespace vexal
