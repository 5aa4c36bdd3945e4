/*
 * Runs real transforms through kissfft and converts between its n/2 + 1 bins and a packed layout
 * of n/2 bins. Both directions pass through the same work buffer, and each creates its kissfft
 * state on first use and keeps it until destruction. Calls on one object therefore must not
 * overlap.
 */
#include "vexal/transform/FFT_kissfft.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"

#include <kiss_fftr.h>

#include <cstring>
#include <type_traits>

namespace vexal {
namespace transform {

// The casts between Complex and kiss_fft_cpx below rely on both checks.
static_assert(std::is_same<kiss_fft_scalar, float>::value, "kissfft must be the float variant");
static_assert(sizeof(kiss_fft_cpx) == sizeof(vexal::Complex), "kissfft bins must match Complex");

struct FFT_kissfftPrivate {
    int fftsize;
    kiss_fftr_cfg forward;
    kiss_fftr_cfg inverse;
    vexal::ComplexVector* work;  // n/2 + 1 bins
};

using vexal::BLAS::scale;

FFT_kissfft::FFT_kissfft(int fftsize)
{
    pp = new FFT_kissfftPrivate;
    pp->fftsize = fftsize;
    pp->forward = nullptr;
    pp->inverse = nullptr;
    pp->work = new ComplexVector(fftsize / 2 + 1);
}

FFT_kissfft::~FFT_kissfft()
{
    if (pp->forward != nullptr) {
        kiss_fftr_free(pp->forward);
    }
    if (pp->inverse != nullptr) {
        kiss_fftr_free(pp->inverse);
    }
    delete pp->work;
    delete pp;
}

void FFT_kissfft::realForward(const Vector* x, ComplexVector* fx)
{
    VEXAL_ASSERT(x->size() == pp->fftsize);
    VEXAL_ASSERT(fx->size() == pp->fftsize / 2);
    if (pp->forward == nullptr) {
        pp->forward = kiss_fftr_alloc(pp->fftsize, 0, nullptr, nullptr);
    }
    Complex* w = pp->work->data();
    kiss_fftr(pp->forward, x->data(), reinterpret_cast<kiss_fft_cpx*>(w));
    const int half = pp->fftsize / 2;
    // fx may view x's storage: x has been read completely by now
    std::memcpy(fx->data(), w, sizeof(Complex) * half);
    // For real input the DC and Nyquist bins have no imaginary part, so Nyquist fits in the free
    // slot of bin 0. With n = 8, bins 0 to 3 are copied and the real part of bin 4 goes there.
    fx->data()[0].im = w[half].re;
}

void FFT_kissfft::realInverse(const ComplexVector* fx, Vector* x)
{
    VEXAL_ASSERT(fx->size() == pp->fftsize / 2);
    VEXAL_ASSERT(x->size() == pp->fftsize);
    if (pp->inverse == nullptr) {
        pp->inverse = kiss_fftr_alloc(pp->fftsize, 1, nullptr, nullptr);
    }
    const int half = pp->fftsize / 2;
    Complex* w = pp->work->data();
    // Working on a copy leaves fx unmodified while unpacking, and fx is fully read before x is
    // written.
    std::memcpy(w, fx->data(), sizeof(Complex) * half);
    w[half] = Complex{fx->data()[0].im, 0.0f};
    // The copy left the Nyquist value here; DC must be purely real again.
    w[0].im = 0.0f;
    kiss_fftri(pp->inverse, reinterpret_cast<const kiss_fft_cpx*>(w), x->data());
    // A kissfft forward and inverse pair multiplies the signal by n, so the full 1/n is applied
    // here.
    scale(1.0f / static_cast<float>(pp->fftsize), x, x);
}

}  // namespace transform
}  // namespace vexal
