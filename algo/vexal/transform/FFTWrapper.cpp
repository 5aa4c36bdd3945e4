/*
 * Hands the four transforms on to one FFT_radix4 that lives as long as the wrapper. The remaining
 * functions need no wrapper object: the power-of-two helpers, the half swap and the two window
 * generators, which fill a vector in place at whatever size it has.
 */
#include "vexal/transform/FFTWrapper.h"

#include "vexal/blas/Complex.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/FFT_radix4.h"
#include "vexal/transform/PowerOfTwo.h"

#include <cmath>

namespace vexal {
namespace transform {

struct FFTWrapperPrivate {
    FFT_radix4* fft;
};

FFTWrapper::FFTWrapper(int fftsize)
{
    pp = new FFTWrapperPrivate;
    pp->fft = new FFT_radix4(fftsize);
}

FFTWrapper::~FFTWrapper()
{
    delete pp->fft;
    delete pp;
}

int FFTWrapper::fftSize() const
{
    return pp->fft->fftSize();
}

void FFTWrapper::realForward(const vexal::Vector* x, vexal::ComplexVector* fx)
{
    pp->fft->realForward(x, fx);
}

void FFTWrapper::realInverse(const vexal::ComplexVector* fx, vexal::Vector* x)
{
    pp->fft->realInverse(fx, x);
}

void FFTWrapper::complexForward(const vexal::ComplexVector* x, vexal::ComplexVector* fx)
{
    pp->fft->complexForward(x, fx);
}

void FFTWrapper::complexInverse(const vexal::ComplexVector* fx, vexal::ComplexVector* x)
{
    pp->fft->complexInverse(fx, x);
}

bool FFTWrapper::isPowOf2(int n)
{
    return transform::isPowOf2(n);
}

int FFTWrapper::nextPowOf2(int n)
{
    return transform::nextPowOf2(n);
}

int FFTWrapper::fftShift(vexal::ComplexVector* v)
{
    const int n = v->size();
    // Rounding up puts the odd element in the first half: n = 5 gives h = 3, so 0 and 1 swap with
    // 3 and 4 while 2 stays.
    const int h = static_cast<int>(std::ceil(n / 2.0));
    vexal::Complex* d = v->data();
    for (int j = 0; h + j < n; ++j) {
        const vexal::Complex t = d[j];
        d[j] = d[h + j];
        d[h + j] = t;
    }
    return n;
}

void hannWindow(vexal::Vector* w)
{
    const int n = w->size();
    float* d = w->data();
    for (int i = 0; i < n; ++i) {
        // Dividing by n rather than n - 1 makes the window periodic: n = 4 gives 0, 0.5, 1, 0.5,
        // and for even n two copies shifted by n / 2 add up to one.
        d[i] = static_cast<float>((1.0 - std::cos(i * 6.283185307179586 / n)) * 0.5);
    }
}

void sqrtHannWindow(vexal::Vector* w)
{
    hannWindow(w);
    const int n = w->size();
    float* d = w->data();
    for (int i = 0; i < n; ++i) {
        // Hann values are never negative, so the root is defined; applying this window twice gives
        // the Hann window.
        d[i] = static_cast<float>(std::sqrt(static_cast<double>(d[i])));
    }
}

}  // namespace transform
}  // namespace vexal
