#pragma once

#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/FFTWrapper.h"

namespace vexal {
class ComplexMatrix;
class ComplexTensor3;
namespace transform {
class BlockMixer;
}  // namespace transform
namespace bf {

// The second-level transform of the two-level beamformers: per subband bin, the
// last L blocks of each channel, windowed and transformed, and the learnt
// per-point filters turned back into block-lag taps.
class SecondLevel {
public:
    // Most past taps whose transform size an int holds; the holders' state
    // budget keeps bf_power far below it.
    static const int kMaxCausalTaps = 1 << 29;

    // fcausallen 0 selects 16 past taps; the look-ahead is 4 blocks up to 160 bins, else 1.
    // fcausallen must lie in [0, kMaxCausalTaps].
    SecondLevel(int numbins, int fcausallen);
    // The transform size L and the filter taps such a SecondLevel has, for any
    // fcausallen >= 0 (in 64 bits, so a length past the bound can be measured).
    static long long sizeFor(int numbins, int fcausallen);
    static long long tapsFor(int numbins, int fcausallen);
    SecondLevel(const SecondLevel&) = delete;
    SecondLevel& operator=(const SecondLevel&) = delete;

    int lookahead() const { return e; }
    int causalTaps() const { return a; }
    int size() const { return L; }
    int taps() const { return a + e; }

    // Filter (k, k) passes input k at tap e (the look-ahead) for k < numouts; all else 0.
    void identityTaps(transform::BlockMixer* mixer, int numouts) const;
    // Row m of spectra = windowed forward transform of history(0..L-1, m, bin).
    void transform(const ComplexTensor3* history, int bin, ComplexMatrix* spectra);
    // Tap c of the mixer's filter (m, n), bin = lag c - e of the inverse transform of
    // points(m, n, 0..L-1), for m < numouts, n < numins.
    void setTaps(const ComplexTensor3* points, int numouts, int numins, int bin, transform::BlockMixer* mixer);
    // Sum of lags -halfwidth..halfwidth of the inverse transform of points(m, k, 0..L-1);
    // lags beyond the transform's ends are left out.
    Complex lagSum(const ComplexTensor3* points, int m, int k, int halfwidth);

private:
    // The inverse transform of points(m, n, :), lag 0 at index L/2.
    void lags(const ComplexTensor3* points, int m, int n);

    int e;
    int a;
    int L;
    Vector window;
    transform::FFTWrapper fft2;
    ComplexVector sequence;
    ComplexVector transformed;
};

}  // namespace bf
}  // namespace vexal
