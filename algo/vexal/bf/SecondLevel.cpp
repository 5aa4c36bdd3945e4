/*
 * Moves between a bin's block history and the points at which the cores solve. On the way in, each
 * channel's last L blocks are windowed and transformed; on the way back, a filter given per point
 * is inverse transformed and its lags around zero are cut out as mixer taps. Both directions work
 * in the same two scratch vectors, so one object must not serve two calls at once.
 */
#include "vexal/bf/SecondLevel.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/transform/BlockMixer.h"
#include "vexal/util/Assert.h"

#include <algorithm>

namespace vexal {
namespace bf {

using transform::FFTWrapper;
using transform::BlockMixer;
using transform::sqrtHannWindow;

namespace {

// 160 bins still get 4 blocks; 161 get 1.
int lookaheadFor(int numbins)
{
    return numbins > 160 ? 1 : 4;
}

int pastTaps(int fcausallen)
{
    return fcausallen == 0 ? 16 : fcausallen;
}

// Bounded first: 2 a must not overflow.
int checkedPastTaps(int fcausallen)
{
    VEXAL_ASSERT(fcausallen >= 0 && fcausallen <= SecondLevel::kMaxCausalTaps);
    return pastTaps(fcausallen);
}

// n itself when it is a power of two, else the next larger one.
long long nextPowOf2(long long n)
{
    long long p = 1;
    while (p < n)
        p *= 2;
    return p;
}

}  // namespace

long long SecondLevel::sizeFor(int numbins, int fcausallen)
{
    VEXAL_ASSERT(fcausallen >= 0);
    // L is at least twice the past taps and twice the look-ahead, which keeps the lags read by
    // setTaps inside the transform. With 128 bins, 20 past taps give max(64, 8) = 64 and 1 past
    // tap gives max(2, 8) = 8.
    return std::max(nextPowOf2(2LL * pastTaps(fcausallen)), nextPowOf2(2LL * lookaheadFor(numbins)));
}

long long SecondLevel::tapsFor(int numbins, int fcausallen)
{
    VEXAL_ASSERT(fcausallen >= 0);
    return static_cast<long long>(pastTaps(fcausallen)) + lookaheadFor(numbins);
}

// a is initialised before L, so its bound is checked before the size is narrowed to int: at most 2
// * 2^29 = 2^30.
SecondLevel::SecondLevel(int numbins, int fcausallen)
    : e(lookaheadFor(numbins)), a(checkedPastTaps(fcausallen)), L(static_cast<int>(sizeFor(numbins, fcausallen))),
      window(L), fft2(L), sequence(L), transformed(L)
{
    sqrtHannWindow(&window);
}

void SecondLevel::identityTaps(BlockMixer* mixer, int numouts) const
{
    for (int m = 0; m < mixer->numOuts(); ++m)
        for (int n = 0; n < mixer->numIns(); ++n)
            mixer->filter(m, n)->fill(0.0f, 0.0f);
    for (int k = 0; k < numouts; ++k)
        for (int b = 0; b < mixer->numBins(); ++b)
            mixer->filter(k, k)->set(e, b, 1.0f, 0.0f);
}

void SecondLevel::transform(const ComplexTensor3* history, int bin, ComplexMatrix* spectra)
{
    const int channels = history->numColumns();
    for (int m = 0; m < channels; ++m) {
        history->getColumnFiber(m, bin, &sequence);
        Complex* s = sequence.data();
        for (int t = 0; t < L; ++t) {
            s[t].re = s[t].re * window.get(t);
            s[t].im = s[t].im * window.get(t);
        }
        fft2.complexForward(&sequence, &transformed);
        Complex* row = spectra->data()[m];
        std::copy(transformed.data(), transformed.data() + L, row);
    }
}

// Leaves the result in transformed, negative lags below L/2, until the next call overwrites it.
void SecondLevel::lags(const ComplexTensor3* points, int m, int n)
{
    points->getFiber(m, n, &sequence);
    fft2.complexInverse(&sequence, &transformed);
    FFTWrapper::fftShift(&transformed);
}

void SecondLevel::setTaps(const ComplexTensor3* points, int numouts, int numins, int bin,
                          BlockMixer* mixer)
{
    for (int m = 0; m < numouts; ++m)
        for (int n = 0; n < numins; ++n) {
            lags(points, m, n);
            ComplexMatrix* filter = mixer->filter(m, n);
            // With a = 16, e = 1 and L = 32, taps 0 to 16 read indices 15 to 31, that is lags -1
            // to 15.
            for (int c = 0; c < a + e; ++c)
                filter->set(c, bin, transformed.get(L / 2 + c - e));
        }
}

Complex SecondLevel::lagSum(const ComplexTensor3* points, int m, int k, int halfwidth)
{
    lags(points, m, k);
    Complex sum{0.0f, 0.0f};
    // With L = 8 and halfwidth 4 the range is 0 to 7: lag -4 counts, while lag 4, the same point
    // of the circular transform, is not added twice.
    const int first = std::max(0, L / 2 - halfwidth), last = std::min(L - 1, L / 2 + halfwidth);
    for (int j = first; j <= last; ++j)
        sum = complexAdd(sum, transformed.get(j));
    return sum;
}

}  // namespace bf
}  // namespace vexal
