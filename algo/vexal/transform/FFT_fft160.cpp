#include "vexal/transform/FFT_fft160.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"
#include "vexal/transform/QuadShuffle.h"
#include "vexal/transform/VectorPath.h"

#include <cmath>
#include <cstring>
#if VEXAL_AVX_BUILD
#include <immintrin.h>
#endif
#include <utility>

namespace vexal {
namespace transform {

namespace {

Complex T320[80];
bool tablesReady = false;

// Fixed constants of the small transforms.
const float kC1 = 0.309016994f;   // cos(2 pi / 5)
const float kC2 = -0.809016994f;  // cos(4 pi / 5)
const float kS1 = 0.951056516f;   // sin(2 pi / 5)
const float kS2 = 0.587785252f;   // sin(4 pi / 5)
const float kR = 0.707106781f;    // sqrt(1/2)

inline Complex mul(Complex a, Complex b)
{
    return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

typedef float Quad __attribute__((vector_size(16)));

inline Quad loadQuad(const float* p)
{
    Quad v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeQuad(float* p, Quad v)
{
    std::memcpy(p, &v, sizeof v);
}

inline Quad splat(float x)
{
    return Quad{x, x, x, x};
}

// Complex values, real parts in one vector and imaginary parts in the other,
// so that no arithmetic needs a lane swap.
template <typename V>
struct Split {
    V re, im;
};

typedef Split<Quad> Split4;

template <typename V>
inline Split<V> operator+(Split<V> a, Split<V> b)
{
    return Split<V>{a.re + b.re, a.im + b.im};
}

template <typename V>
inline Split<V> operator-(Split<V> a, Split<V> b)
{
    return Split<V>{a.re - b.re, a.im - b.im};
}

template <typename V>
inline Split<V> operator*(float s, Split<V> a)
{
    return Split<V>{s * a.re, s * a.im};
}

// a - j b and a + j b
template <typename V>
inline Split<V> minusJ(Split<V> a, Split<V> b)
{
    return Split<V>{a.re + b.im, a.im - b.re};
}

template <typename V>
inline Split<V> plusJ(Split<V> a, Split<V> b)
{
    return Split<V>{a.re - b.im, a.im + b.re};
}

template <typename V>
inline Split<V> mul(Split<V> a, Split<V> t)
{
    return Split<V>{a.re * t.re - a.im * t.im, a.re * t.im + a.im * t.re};
}

// T320 of bins k and k + 1 (k odd) in entry k / 2: the real parts in every
// lane, and the imaginary parts signed for the swapped pairs.
Quad Q320re[40];
Quad Q320im[40];
// Lane r of entry k: e^{-j 2 pi r k / 160}, the twiddles between the four
// 40-point transforms and the last radix-4 pass.
Split4 W160[40];
#if VEXAL_AVX_BUILD
typedef float Oct __attribute__((vector_size(32)));
typedef Split<Oct> Split8;
// W160 of bins k and k + 4 side by side in entry k / 2 + k % 8 (k % 8 < 4).
Split8 W160pairs[20];
#endif

// Four complex values from p, split.
inline Split4 loadSplit(const float* p)
{
    const Quad v0 = loadQuad(p), v1 = loadQuad(p + 4);
    return Split4{VEXAL_SHUFFLE4X2(v0, v1, 0, 2, 4, 6), VEXAL_SHUFFLE4X2(v0, v1, 1, 3, 5, 7)};
}

// Four complex values to p, interleaved again.
inline void storeSplit(float* p, Quad re, Quad im)
{
    storeQuad(p, VEXAL_SHUFFLE4X2(re, im, 0, 4, 1, 5));
    storeQuad(p + 4, VEXAL_SHUFFLE4X2(re, im, 2, 6, 3, 7));
}

// Five-point transform of x[0..4] into y[0..4].
template <typename S>
inline void dft5(const S* x, S* y)
{
    const S t1 = x[1] + x[4], t2 = x[2] + x[3], t3 = x[1] - x[4], t4 = x[2] - x[3];
    y[0] = x[0] + t1 + t2;
    const S a = x[0] + kC1 * t1 + kC2 * t2;
    const S b = x[0] + kC2 * t1 + kC1 * t2;
    const S u = kS1 * t3 + kS2 * t4;
    const S v = kS2 * t3 - kS1 * t4;
    y[1] = minusJ(a, u);
    y[4] = plusJ(a, u);
    y[2] = minusJ(b, v);
    y[3] = plusJ(b, v);
}

// Eight-point transform of x[0..7] into y[0..7].
template <typename S>
inline void dft8(const S* x, S* y)
{
    const S a0 = x[0] + x[4], a1 = x[0] - x[4];
    const S a2 = x[2] + x[6], a3 = x[2] - x[6];
    const S a4 = x[1] + x[5], a5 = x[1] - x[5];
    const S a6 = x[3] + x[7], a7 = x[3] - x[7];
    // four-point halves
    const S e0 = a0 + a2, e2 = a0 - a2, e1 = minusJ(a1, a3), e3 = plusJ(a1, a3);
    const S o0 = a4 + a6, o2 = a4 - a6, o1 = minusJ(a5, a7), o3 = plusJ(a5, a7);
    // twiddles e^{-j pi k / 4}
    const S w1 = kR * S{o1.re + o1.im, o1.im - o1.re};
    const S w3 = kR * S{o3.im - o3.re, -o3.re - o3.im};
    y[0] = e0 + o0;
    y[4] = e0 - o0;
    y[1] = e1 + w1;
    y[5] = e1 - w1;
    y[2] = minusJ(e2, o2);
    y[6] = plusJ(e2, o2);
    y[3] = e3 + w3;
    y[7] = e3 - w3;
}

// 40-point transforms, lane by lane, by the prime-factor split 40 = 5 * 8:
// input n1, n2 at (8 n1 + 5 n2) mod 40, output k1, k2 at (16 k1 + 25 k2) mod 40,
// and no twiddles between the two.
// Unrolled in full, so that every index is a constant.
template <bool Swapped>
inline void dft40(const float* in, Split4* y)
{
    Split4 a[8][5];
#pragma GCC unroll 8
    for (int n2 = 0; n2 < 8; ++n2) {
        Split4 v[5];
#pragma GCC unroll 5
        for (int n1 = 0; n1 < 5; ++n1) {
            const Split4 x = loadSplit(in + 8 * ((8 * n1 + 5 * n2) % 40));
            v[n1] = Swapped ? Split4{x.im, x.re} : x;
        }
        dft5(v, a[n2]);
    }
#pragma GCC unroll 5
    for (int k1 = 0; k1 < 5; ++k1) {
        Split4 v[8], o[8];
#pragma GCC unroll 8
        for (int n2 = 0; n2 < 8; ++n2) {
            v[n2] = a[n2][k1];
        }
        dft8(v, o);
#pragma GCC unroll 8
        for (int k2 = 0; k2 < 8; ++k2) {
            y[(16 * k1 + 25 * k2) % 40] = o[k2];
        }
    }
}

// The four-point transforms across the sequences: z[r] holds sequence r.
template <typename V>
inline void radix4Across(const Split<V>* z, Split<V>* bins)
{
    const Split<V> c0 = z[0] + z[2], c1 = z[0] - z[2], c2 = z[1] + z[3], c3 = z[1] - z[3];
    bins[0] = c0 + c2;
    bins[1] = minusJ(c1, c3);
    bins[2] = c0 - c2;
    bins[3] = plusJ(c1, c3);
}

inline void transpose4(Quad& a, Quad& b, Quad& c, Quad& d)
{
    const Quad ab0 = VEXAL_SHUFFLE4X2(a, b, 0, 4, 1, 5), ab1 = VEXAL_SHUFFLE4X2(a, b, 2, 6, 3, 7);
    const Quad cd0 = VEXAL_SHUFFLE4X2(c, d, 0, 4, 1, 5), cd1 = VEXAL_SHUFFLE4X2(c, d, 2, 6, 3, 7);
    a = VEXAL_SHUFFLE4X2(ab0, cd0, 0, 1, 4, 5);
    b = VEXAL_SHUFFLE4X2(ab0, cd0, 2, 3, 6, 7);
    c = VEXAL_SHUFFLE4X2(ab1, cd1, 0, 1, 4, 5);
    d = VEXAL_SHUFFLE4X2(ab1, cd1, 2, 3, 6, 7);
}

}  // namespace

void fft160Init()
{
    if (tablesReady) {
        return;
    }
    const double tau = 8.0 * std::atan(1.0);
    for (int k = 0; k < 40; ++k) {
        float re[4], im[4];
        for (int r = 0; r < 4; ++r) {
            re[r] = static_cast<float>(std::cos(tau * r * k / 160));
            im[r] = static_cast<float>(-std::sin(tau * r * k / 160));
        }
        W160[k] = Split4{loadQuad(re), loadQuad(im)};
    }
#if VEXAL_AVX_BUILD
    for (int k = 0; k < 40; k += 8) {
        for (int i = 0; i < 4; ++i) {
            const Split4 lo = W160[k + i], hi = W160[k + 4 + i];
            float re[8], im[8];
            std::memcpy(re, &lo.re, sizeof lo.re);
            std::memcpy(re + 4, &hi.re, sizeof hi.re);
            std::memcpy(im, &lo.im, sizeof lo.im);
            std::memcpy(im + 4, &hi.im, sizeof hi.im);
            std::memcpy(&W160pairs[k / 2 + i].re, re, sizeof re);
            std::memcpy(&W160pairs[k / 2 + i].im, im, sizeof im);
        }
    }
#endif
    for (int i = 1; i < 80; ++i) {
        const float b = static_cast<float>(i) * -6.2831855f / 320.0f;
        T320[i] = Complex{std::cos(b), std::sin(b)};
    }
    for (int k = 1; k + 1 < 80; k += 2) {
        const Complex t = T320[k], u = T320[k + 1];
        Q320re[k / 2] = Quad{t.re, t.re, u.re, u.re};
        Q320im[k / 2] = Quad{-t.im, t.im, -u.im, u.im};
    }
    tablesReady = true;
}

namespace {

// The forward core, 160 = 4 * 40: the four sequences x[4m + r] side by side
// in the lanes, then twiddles and a radix-4 pass across the lanes. Swapped
// reads and writes real and imaginary parts swapped, which makes it the
// inverse; the output is times (reMul, imMul). Reads all input before writing.
template <bool Swapped>
__attribute__((always_inline)) inline void core160Body(const Complex* in, Complex* out, float reMul, float imMul)
{
    Split4 y[40];
    dft40<Swapped>(&in[0].re, y);
    float* o = &out[0].re;
    const Quad mulRe = splat(Swapped ? imMul : reMul), mulIm = splat(Swapped ? reMul : imMul);
#pragma GCC unroll 10
    for (int k = 0; k < 40; k += 4) {
        Split4 z[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            z[i] = mul(y[k + i], W160[k + i]);
        }
        // lane i of z[r]: sequence r at bin k + i
        transpose4(z[0].re, z[1].re, z[2].re, z[3].re);
        transpose4(z[0].im, z[1].im, z[2].im, z[3].im);
        Split4 bins[4];
        radix4Across(z, bins);
#pragma GCC unroll 4
        for (int s = 0; s < 4; ++s) {
            Quad re = bins[s].re * mulRe, im = bins[s].im * mulIm;
            if (Swapped) {
                std::swap(re, im);
            }
            storeSplit(o + 2 * (k + 40 * s), re, im);
        }
    }
}

template <bool Swapped>
void core160Sse2(const Complex* in, Complex* out, float reMul, float imMul)
{
    core160Body<Swapped>(in, out, reMul, imMul);
}

#if VEXAL_AVX_BUILD
// The same operations lane for lane as core160Body, two of its four-lane
// problems per eight-lane vector: the stages meet in memory, where each picks
// its own pairing.
VEXAL_TARGET_AVX inline __m256 loadPair(const float* lo, const float* hi)
{
    return _mm256_loadu2_m128(hi, lo);
}

VEXAL_TARGET_AVX inline void storePair(float* lo, float* hi, __m256 v)
{
    _mm256_storeu2_m128(hi, lo, v);
}

VEXAL_TARGET_AVX inline void transpose4x2(Oct& a, Oct& b, Oct& c, Oct& d)
{
    const __m256 ab0 = _mm256_unpacklo_ps(a, b), ab1 = _mm256_unpackhi_ps(a, b);
    const __m256 cd0 = _mm256_unpacklo_ps(c, d), cd1 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(1, 0, 1, 0));
    b = _mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(3, 2, 3, 2));
    c = _mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(1, 0, 1, 0));
    d = _mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(3, 2, 3, 2));
}

// Where bin k of the 40-point stage lies, so that bins k and k + 4 neighbour.
constexpr int slotOf(int k)
{
    return 8 * (k / 8) + 2 * (k % 4) + (k % 8) / 4;
}

template <bool Swapped>
VEXAL_TARGET_AVX void core160Avx(const Complex* in, Complex* out, float reMul, float imMul)
{
    const float* p = &in[0].re;
    Quad aRe[8][5], aIm[8][5];
    // five-point transforms: n2 and n2 + 4 side by side
#pragma GCC unroll 4
    for (int n2 = 0; n2 < 4; ++n2) {
        Split8 v[5], y[5];
#pragma GCC unroll 5
        for (int n1 = 0; n1 < 5; ++n1) {
            const int m = (8 * n1 + 5 * n2) % 40, m4 = (m + 20) % 40;
            const __m256 v0 = loadPair(p + 8 * m, p + 8 * m4), v1 = loadPair(p + 8 * m + 4, p + 8 * m4 + 4);
            const __m256 re = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m256 im = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
            v[n1] = Swapped ? Split8{im, re} : Split8{re, im};
        }
        dft5(v, y);
#pragma GCC unroll 5
        for (int k1 = 0; k1 < 5; ++k1) {
            storePair(reinterpret_cast<float*>(&aRe[n2][k1]), reinterpret_cast<float*>(&aRe[n2 + 4][k1]), y[k1].re);
            storePair(reinterpret_cast<float*>(&aIm[n2][k1]), reinterpret_cast<float*>(&aIm[n2 + 4][k1]), y[k1].im);
        }
    }
    // eight-point transforms: k1 and k1 + 1 side by side, k1 = 4 alone
    Quad yRe[40], yIm[40];
#pragma GCC unroll 2
    for (int k1 = 0; k1 < 4; k1 += 2) {
        Split8 v[8], o[8];
#pragma GCC unroll 8
        for (int n2 = 0; n2 < 8; ++n2) {
            v[n2] = Split8{_mm256_loadu_ps(reinterpret_cast<const float*>(&aRe[n2][k1])),
                           _mm256_loadu_ps(reinterpret_cast<const float*>(&aIm[n2][k1]))};
        }
        dft8(v, o);
#pragma GCC unroll 8
        for (int k2 = 0; k2 < 8; ++k2) {
            const int lo = slotOf((16 * k1 + 25 * k2) % 40), hi = slotOf((16 * k1 + 16 + 25 * k2) % 40);
            storePair(reinterpret_cast<float*>(&yRe[lo]), reinterpret_cast<float*>(&yRe[hi]), o[k2].re);
            storePair(reinterpret_cast<float*>(&yIm[lo]), reinterpret_cast<float*>(&yIm[hi]), o[k2].im);
        }
    }
    {
        Split4 v[8], o[8];
#pragma GCC unroll 8
        for (int n2 = 0; n2 < 8; ++n2) {
            v[n2] = Split4{aRe[n2][4], aIm[n2][4]};
        }
        dft8(v, o);
#pragma GCC unroll 8
        for (int k2 = 0; k2 < 8; ++k2) {
            const int at = slotOf((64 + 25 * k2) % 40);
            yRe[at] = o[k2].re;
            yIm[at] = o[k2].im;
        }
    }
    // twiddles and the radix-4 pass: bins k..k+3 and k+4..k+7 side by side
    float* o = &out[0].re;
    const Oct mulRe = _mm256_set1_ps(Swapped ? imMul : reMul), mulIm = _mm256_set1_ps(Swapped ? reMul : imMul);
#pragma GCC unroll 5
    for (int k = 0; k < 40; k += 8) {
        Split8 z[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            const Split8 y{_mm256_loadu_ps(reinterpret_cast<const float*>(&yRe[k + 2 * i])),
                           _mm256_loadu_ps(reinterpret_cast<const float*>(&yIm[k + 2 * i]))};
            z[i] = mul(y, W160pairs[k / 2 + i]);
        }
        transpose4x2(z[0].re, z[1].re, z[2].re, z[3].re);
        transpose4x2(z[0].im, z[1].im, z[2].im, z[3].im);
        Split8 bins[4];
        radix4Across(z, bins);
#pragma GCC unroll 4
        for (int s = 0; s < 4; ++s) {
            Oct re = bins[s].re * mulRe, im = bins[s].im * mulIm;
            if (Swapped) {
                std::swap(re, im);
            }
            const __m256 lo = _mm256_unpacklo_ps(re, im), hi = _mm256_unpackhi_ps(re, im);
            _mm256_storeu_ps(o + 2 * (k + 40 * s), _mm256_permute2f128_ps(lo, hi, 0x20));
            _mm256_storeu_ps(o + 2 * (k + 4 + 40 * s), _mm256_permute2f128_ps(lo, hi, 0x31));
        }
    }
}
#endif

template <bool Swapped>
void core160(const Complex* in, Complex* out, float reMul, float imMul)
{
#if VEXAL_AVX_BUILD
    if (avxInUse()) {
        core160Avx<Swapped>(in, out, reMul, imMul);
        return;
    }
#endif
    core160Sse2<Swapped>(in, out, reMul, imMul);
}

// conj(forward(conjugated)) times scale: the inverse up to scale.
void inverseOfConjugate(const Complex* conjugated, Complex* out, float scale)
{
    core160<false>(conjugated, out, scale, -scale);
}

}  // namespace

void fft160Complex(const Complex* in, Complex* out)
{
    core160<false>(in, out, 1.0f, 1.0f);
}

void fft160ComplexInverse(Complex* in, Complex* out)
{
    for (int i = 0; i < 160; ++i) {
        in[i].im = -in[i].im;
    }
    inverseOfConjugate(in, out, 0.003125f);
}

void fft320Real(float* a, int direction)
{
    Complex* x = reinterpret_cast<Complex*>(a);
    Complex z[160];
    if (direction >= 0) {
        fft160Complex(x, z);
        x[0] = Complex{z[0].re + z[0].im, z[0].re - z[0].im};
        // bins k, k + 1 and m = 160 - k, m - 1 side by side, then the last one alone
        const Quad conj = {1.0f, -1.0f, 1.0f, -1.0f};
        const Quad half = splat(0.5f);
        int k = 1;
        for (; k + 1 < 80; k += 2) {
            const int m = 160 - k;
            const Quad zk = loadQuad(&z[k].re);
            const Quad zm = VEXAL_SHUFFLE4(loadQuad(&z[m - 1].re), 2, 3, 0, 1) * conj;
            const Quad sum = zk + zm, diff = zk - zm;
            const Quad tb = diff * Q320re[k / 2] + VEXAL_SHUFFLE4(diff, 1, 0, 3, 2) * Q320im[k / 2];
            const Quad jtb = VEXAL_SHUFFLE4(tb, 1, 0, 3, 2) * conj;
            storeQuad(&x[k].re, (sum + jtb) * half);
            storeQuad(&x[m - 1].re, VEXAL_SHUFFLE4((sum - jtb) * half * conj, 2, 3, 0, 1));
        }
        for (; k < 80; ++k) {
            const int m = 160 - k;
            // A = Z[k] + conj Z[m], B = Z[k] - conj Z[m];
            // X[k] = (A - j T B) / 2, X[m] = conj(A + j T B) / 2
            const float ar = z[k].re + z[m].re, ai = z[k].im - z[m].im;
            const Complex tb = mul(T320[k], Complex{z[k].re - z[m].re, z[k].im + z[m].im});
            // j T B = (-tb.im, tb.re)
            x[k] = Complex{0.5f * (ar + tb.im), 0.5f * (ai - tb.re)};
            x[m] = Complex{0.5f * (ar - tb.im), -0.5f * (ai + tb.re)};
        }
        x[80] = z[80];  // kept as the core gives it: the conjugate of the true bin
    } else {
        // rebuild 2 Z from the split; the inverse core's 1/320 then gives the input back
        z[0] = Complex{x[0].re + x[0].im, x[0].re - x[0].im};
        const Quad conj = {1.0f, -1.0f, 1.0f, -1.0f};
        int k = 1;
        for (; k + 1 < 80; k += 2) {
            const int m = 160 - k;
            const Quad xk = loadQuad(&x[k].re);
            const Quad xm = VEXAL_SHUFFLE4(loadQuad(&x[m - 1].re), 2, 3, 0, 1) * conj;
            const Quad e = xk + xm, d = xk - xm;
            // O = D conj T; j O
            const Quad o = d * Q320re[k / 2] - VEXAL_SHUFFLE4(d, 1, 0, 3, 2) * Q320im[k / 2];
            const Quad jo = VEXAL_SHUFFLE4(o, 1, 0, 3, 2) * Quad{-1.0f, 1.0f, -1.0f, 1.0f};
            storeQuad(&z[k].re, (e + jo) * conj);
            storeQuad(&z[m - 1].re, VEXAL_SHUFFLE4((e * conj - jo * conj) * conj, 2, 3, 0, 1));
        }
        for (; k < 80; ++k) {
            const int m = 160 - k;
            // 2E = X[k] + conj X[m], 2O = (X[k] - conj X[m]) conj T
            const float er = x[k].re + x[m].re, ei = x[k].im - x[m].im;
            const float dr = x[k].re - x[m].re, di = x[k].im + x[m].im;
            const Complex t = T320[k];
            const float orr = dr * t.re + di * t.im, oi = di * t.re - dr * t.im;
            // Z[k] = E + j O, Z[m] = conj E + j conj O; stored conjugated for the inverse
            z[k] = Complex{er - oi, -(ei + orr)};
            z[m] = Complex{er + oi, -(orr - ei)};
        }
        z[0].im = -z[0].im;
        z[80] = Complex{2.0f * x[80].re, -(2.0f * x[80].im)};
        inverseOfConjugate(z, x, 0.003125f);
    }
}

// ---------------------------------------------------------------------------

// Nothing per object: the tables are process-wide.
struct FFT_fft160Private {
};

FFT_fft160::FFT_fft160()
{
    fft160Init();
    pp = new FFT_fft160Private;
}

FFT_fft160::~FFT_fft160()
{
    delete pp;
}

const char* FFT_fft160::name() const
{
    return "fft160";
}

int FFT_fft160::fftSize() const
{
    return 320;
}

void FFT_fft160::realForward(const Vector* x, ComplexVector* fx)
{
    VEXAL_ASSERT(x->size() == fftSize());
    VEXAL_ASSERT(fx->size() == fftSize() / 2);
    float* a = reinterpret_cast<float*>(fx->data());
    std::memcpy(a, x->data(), sizeof(float) * 320);
    fft320Real(a, 1);
}

void FFT_fft160::realInverse(const ComplexVector* fx, Vector* x)
{
    VEXAL_ASSERT(x->size() == fftSize());
    VEXAL_ASSERT(fx->size() == fftSize() / 2);
    float* a = x->data();
    std::memcpy(a, fx->data(), sizeof(float) * 320);
    fft320Real(a, -1);
}

void FFT_fft160::complexForward(const ComplexVector* x, ComplexVector* fx)
{
    VEXAL_ASSERT(x->size() == fftSize() / 2);
    VEXAL_ASSERT(fx->size() == fftSize() / 2);
    // the core reads all of its input before it writes: in place is fine
    fft160Complex(x->data(), fx->data());
}

void FFT_fft160::complexInverse(const ComplexVector* fx, ComplexVector* x)
{
    VEXAL_ASSERT(x->size() == fftSize() / 2);
    VEXAL_ASSERT(fx->size() == fftSize() / 2);
    // twice 1/320, exactly the scale by 1/320 and then by 2; the core reads
    // all of its input before it writes: in place is fine
    const float scale = 0.00625f;
    core160<true>(fx->data(), x->data(), scale, scale);
}

}  // namespace transform
}  // namespace vexal
