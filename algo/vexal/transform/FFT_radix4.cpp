#include "vexal/transform/FFT_radix4.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/PowerOfTwo.h"
#include "vexal/transform/QuadShuffle.h"
#include "vexal/transform/VectorPath.h"
#include "vexal/util/Assert.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <immintrin.h>

namespace vexal {
namespace transform {

// General-length power-of-two transforms in single precision.
//
// Table layout in w: ip[0] = nw floats of twiddles, (cos, sin) of 2 pi k / (2 nw)
// for k < nw / 2, i.e. the first quarter circle of a 2 nw-point transform;
// then ip[1] = nc cosines, cos(2 pi k / (4 nc)) for k < nc, the first quarter
// circle of the real transform's split. Smaller transforms read both with a stride.
// ip[2..] holds the bit reversal of the 2 nw-point transform (shifted for smaller
// ones), then the number and the list of the indexes that swap with a larger one.

namespace {

const int kSwapListMin = 8;

// Bit reversal of the n0-point size in ip[2..], followed by the count and the
// list of the indexes that swap with a larger one.
void makeBitReversal(int n0, int* ip)
{
    int* rev = ip + 2;
    for (int i = 0, j = 0; i < n0; ++i) {
        rev[i] = j;
        int bit = n0 >> 1;
        while (bit > 0 && (j & bit)) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    if (n0 < kSwapListMin) {
        return;  // the work area of the smallest sizes has no room for the list
    }
    int* swaps = rev + n0 + 1;
    int count = 0;
    for (int i = 0; i < n0; ++i) {
        if (i < rev[i]) {
            swaps[count++] = i;
        }
    }
    rev[n0] = count;
}

void makeTwiddles(int nw, int* ip, float* w)
{
    ip[0] = nw;
    ip[1] = 0;  // the cosine part sits behind the twiddles and is now stale
    makeBitReversal(2 * nw, ip);
    if (nw < 2) {
        return;
    }
    const float eighth = std::atan(1.0f) / static_cast<float>(nw / 4 > 0 ? nw / 4 : 1);
    // nw / 2 entries at 2 pi / (2 nw) = (pi / 4) / (nw / 4)
    const int half = nw / 2;
    for (int k = 0; k < half; ++k) {
        const float a = nw >= 4 ? eighth * static_cast<float>(k) : 0.0f;
        w[2 * k] = std::cos(a);
        w[2 * k + 1] = std::sin(a);
    }
}

void makeCosines(int nc, int* ip, float* c)
{
    ip[1] = nc;
    if (nc < 1) {
        return;
    }
    // cos(2 pi k / (4 nc)) = cos(k (pi / 4) / (nc / 2))
    const float step = std::atan(1.0f) * 2.0f / static_cast<float>(nc);
    for (int k = 0; k < nc; ++k) {
        c[k] = std::cos(step * static_cast<float>(k));
    }
}

// e^{+j 2 pi m / n0} for 0 <= m < 3 n0 / 4, n0 = 2 nw, from the quarter table.
inline void twiddle(const float* w, int quarter, int m, float& c, float& s)
{
    if (m < quarter) {
        c = w[2 * m];
        s = w[2 * m + 1];
    } else if (m < 2 * quarter) {
        const int r = m - quarter;
        c = -w[2 * r + 1];
        s = w[2 * r];
    } else {
        const int r = m - 2 * quarter;
        c = -w[2 * r];
        s = -w[2 * r + 1];
    }
}

inline void swapComplex(float* a, int i, int j)
{
    // one complex value as one 8-byte move
    std::uint64_t x, y;
    std::memcpy(&x, a + 2 * i, sizeof x);
    std::memcpy(&y, a + 2 * j, sizeof y);
    std::memcpy(a + 2 * i, &y, sizeof y);
    std::memcpy(a + 2 * j, &x, sizeof x);
}

// a[i] <-> a[rev(i)] with the tables of the n0-point size in ip[2..].
void bitReverse(int n, float* a, const int* ip, int n0)
{
    const int* rev = ip + 2;
    if (n == n0 && n0 >= kSwapListMin) {
        const int count = rev[n0];
        const int* swaps = rev + n0 + 1;
        for (int k = 0; k < count; ++k) {
            swapComplex(a, swaps[k], rev[swaps[k]]);
        }
        return;
    }
    int shift = 0;
    while ((n << shift) < n0) {
        ++shift;
    }
    for (int i = 0; i < n; ++i) {
        const int j = rev[i] >> shift;
        if (i < j) {
            swapComplex(a, i, j);
        }
    }
}

// Two complex values per vector.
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

inline Quad swapPairs(Quad v)
{
    return VEXAL_SHUFFLE4(v, 1, 0, 3, 2);
}

// The forms the butterfly templates call: no AVX vector passes by value
// outside AVX code.
inline void swapPairs(const Quad& v, Quad& out)
{
    out = swapPairs(v);
}

inline void loadVector(const float* p, Quad& v)
{
    v = loadQuad(p);
}

inline void storeVector(float* p, const Quad& v)
{
    storeQuad(p, v);
}

#if VEXAL_AVX_BUILD
// Four complex values per vector: two Quads side by side.
typedef float Oct __attribute__((vector_size(32)));

VEXAL_TARGET_AVX inline void swapPairs(const Oct& v, Oct& out)
{
    out = _mm256_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1));
}

VEXAL_TARGET_AVX inline void loadVector(const float* p, Oct& v)
{
    v = _mm256_loadu_ps(p);
}

VEXAL_TARGET_AVX inline void storeVector(float* p, const Oct& v)
{
    _mm256_storeu_ps(p, v);
}
#endif

// Two neighbouring radix-4 butterflies of decimation in frequency (j and j + 1);
// outputs placed in the order 0, 2, 1, 3 so that a plain binary bit reversal
// sorts the result. tw: for w1, w2, w3 in turn the vectors (c, c, c', c') and
// (-s, s, -s', s').
// The same on vectors already loaded.
// V is Quad, or Oct for the AVX build (the same operations lane for lane).
template <typename V>
__attribute__((always_inline)) inline void butterfly4(V& a0, V& a1, V& a2, V& a3, const V& jsign, const V* tw)
{
    const V t0 = a0 + a2, t1 = a0 - a2, t2 = a1 + a3;
    V t3, s1, s2, s3;
    swapPairs(a1 - a3, t3);
    t3 *= jsign;
    a0 = t0 + t2;
    const V y1 = t0 - t2, y2 = t1 + t3, y3 = t1 - t3;
    swapPairs(y1, s1);
    swapPairs(y2, s2);
    swapPairs(y3, s3);
    a1 = y1 * tw[2] + s1 * tw[3];
    a2 = y2 * tw[0] + s2 * tw[1];
    a3 = y3 * tw[4] + s3 * tw[5];
}

// Read at s, written at the same offsets from d (which may be s); with
// Scaled the inputs are multiplied by scale first. Two butterflies per Quad,
// four per Oct.
template <bool Scaled = false, typename V = Quad>
__attribute__((always_inline)) inline void butterfly4x2(const float* s, float* d, int q, const V& jsign, const V* tw,
                                                        const V& scale = V{})
{
    V a[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        loadVector(s + 2 * i * q, a[i]);
        if (Scaled) {
            a[i] *= scale;
        }
    }
    butterfly4(a[0], a[1], a[2], a[3], jsign, tw);
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        storeVector(d + 2 * i * q, a[i]);
    }
}

inline void butterfly4x2(float* p, int q, Quad jsign, const Quad* tw)
{
    butterfly4x2(p, p, q, jsign, tw);
}

inline void pairTwiddles(const float* t, const float* u, Quad* tw)
{
    for (int k = 0; k < 3; ++k) {
        tw[2 * k] = Quad{t[2 * k], t[2 * k], u[2 * k], u[2 * k]};
        tw[2 * k + 1] = Quad{-t[2 * k + 1], t[2 * k + 1], -u[2 * k + 1], u[2 * k + 1]};
    }
}

// The twiddle vectors of every radix-4 stage of an n-point core, as the stages
// read them: per stage (len = n, n / 4, ... while len > 4) and per pair of
// butterflies, the six vectors of pairTwiddles. Computed once, exactly as the
// stages would compute them per call. Empty below 8 points.
int stageTwiddleCount(int n)
{
    int count = 0;
    for (int len = n; len > 4; len >>= 2) {
        count += 3 * (len / 4);
    }
    return count;
}

void complexCore(int n, int sign, float* a, const int* ip, const float* w, Quad* record = nullptr,
                 const Quad* stored = nullptr, bool reorder = true);

// Radix-4 stages down to a length of 4 (one radix-2 stage when log2(n) is
// odd), then the bit reversal. With `stored` the stage twiddles come from there
// (made by a run with `record`); `record` receives them and runs no butterflies.
void complexCore(int n, int sign, float* a, const int* ip, const float* w, Quad* record, const Quad* stored,
                 bool reorder)
{
    const int nw = ip[0];
    const int quarterTable = nw / 2;  // entries per quarter circle
    const int n0 = 2 * nw;            // transform length the table was built for
    const float sg = static_cast<float>(sign);
    const int kSmall = 64;  // stages with at most this many twiddles run group by group
    Quad tw[3 * kSmall];
    const Quad jsign = {-sg, sg, -sg, sg};  // times sign * j after the pair swap
    int len = n;
    for (; len > 4; len >>= 2) {
        const int q = len / 4;  // even from here on
        const int stride = n0 / len;
        if (stored) {
            for (int g = 0; g < n; g += len) {
                for (int j = 0; j < q; j += 2) {
                    butterfly4x2(a + 2 * (g + j), q, jsign, stored + 3 * j);
                }
            }
            stored += 3 * q;
            continue;
        }
        auto twiddles = [&](int j, float* t) {
            twiddle(w, quarterTable, j * stride, t[0], t[1]);
            twiddle(w, quarterTable, 2 * j * stride, t[2], t[3]);
            twiddle(w, quarterTable, 3 * j * stride, t[4], t[5]);
            t[1] *= sg;
            t[3] *= sg;
            t[5] *= sg;
        };
        // group by group: the four streams of one group stay in cache, where
        // walking all groups per twiddle would hit the same cache sets
        if (q <= kSmall) {
            for (int j = 0; j < q; j += 2) {
                float t[6], u[6];
                twiddles(j, t);
                twiddles(j + 1, u);
                pairTwiddles(t, u, record ? record + 3 * j : tw + 3 * j);
            }
            if (record) {
                record += 3 * q;
                continue;
            }
            for (int g = 0; g < n; g += len) {
                for (int j = 0; j < q; j += 2) {
                    butterfly4x2(a + 2 * (g + j), q, jsign, tw + 3 * j);
                }
            }
        } else {
            // w1 straight from the first quarter of the table, w2 and w3 as its powers
            const Quad flip = {-1.0f, 1.0f, -1.0f, 1.0f};
            const Quad sgn = {1.0f, sg, 1.0f, sg};
            auto split = [&](Quad v, Quad* cs) {
                cs[0] = VEXAL_SHUFFLE4(v, 0, 0, 2, 2);
                cs[1] = VEXAL_SHUFFLE4(v, 1, 1, 3, 3) * flip;
            };
            for (int g = 0; g < (record ? 1 : n); g += len) {
                for (int j = 0; j < q; j += 2) {
                    const float* e0 = w + 2 * (j * stride);
                    const float* e1 = w + 2 * ((j + 1) * stride);
                    const Quad w1 = Quad{e0[0], e0[1], e1[0], e1[1]} * sgn;
                    Quad pair[6];
                    split(w1, pair);
                    const Quad w2 = w1 * pair[0] + swapPairs(w1) * pair[1];
                    split(w2, pair + 2);
                    const Quad w3 = w2 * pair[0] + swapPairs(w2) * pair[1];
                    split(w3, pair + 4);
                    if (record) {
                        std::memcpy(record + 3 * j, pair, sizeof pair);
                    } else {
                        butterfly4x2(a + 2 * (g + j), q, jsign, pair);
                    }
                }
            }
            if (record) {
                record += 3 * q;
            }
        }
    }
    if (record) {
        return;
    }
    // last stage without twiddles: (u, v) -> (u + v, u - v) within one vector
    const Quad lowHigh = {1.0f, 1.0f, -1.0f, -1.0f};
    auto sumDiff = [&](Quad v) {
        return VEXAL_SHUFFLE4(v, 0, 1, 0, 1) + VEXAL_SHUFFLE4(v, 2, 3, 2, 3) * lowHigh;
    };
    if (len == 4) {
        const Quad jsignHigh = {1.0f, 1.0f, -sg, sg};
        for (int g = 0; g < n; g += 4) {
            float* p = a + 2 * g;
            const Quad x01 = loadQuad(p), x23 = loadQuad(p + 4);
            // (t0, t2) and (t1, t3), t3 = sign * j * (x1 - x3)
            const Quad s = x01 + x23;
            const Quad d = VEXAL_SHUFFLE4(x01 - x23, 0, 1, 3, 2) * jsignHigh;
            storeQuad(p, sumDiff(s));
            storeQuad(p + 4, sumDiff(d));
        }
    } else if (len == 2) {
        for (int g = 0; g < n; g += 2) {
            storeQuad(a + 2 * g, sumDiff(loadQuad(a + 2 * g)));
        }
    }
    if (reorder) {
        bitReverse(n, a, ip, n0);
    }
}

// Last stages without twiddles. A group of four points (x01, x23) gives
// (t0, t2) and (t1, t3), then the outputs in the order 0, 2, 1, 3.
inline void lastRadix4(Quad x01, Quad x23, Quad jsignHigh, Quad& s, Quad& d)
{
    s = x01 + x23;
    d = VEXAL_SHUFFLE4(x01 - x23, 0, 1, 3, 2) * jsignHigh;
}

// In place, in bit-reversed order.
inline void lastRadix4InPlace(float* p, Quad jsignHigh)
{
    Quad s, d;
    lastRadix4(loadQuad(p), loadQuad(p + 4), jsignHigh, s, d);
    const Quad lo = VEXAL_SHUFFLE4X2(s, d, 0, 1, 4, 5), hi = VEXAL_SHUFFLE4X2(s, d, 2, 3, 6, 7);
    storeQuad(p, VEXAL_SHUFFLE4X2(lo + hi, lo - hi, 0, 1, 4, 5));
    storeQuad(p + 4, VEXAL_SHUFFLE4X2(lo + hi, lo - hi, 2, 3, 6, 7));
}

// Groups g (x) and g + n/2 (y) in order: output i of both side by side at
// o + i' n/4, i' the bit reversal of i.
inline void lastRadix4Pair(Quad x01, Quad x23, Quad y01, Quad y23, Quad jsignHigh, float* o, int n)
{
    Quad sx, dx, sy, dy;
    lastRadix4(x01, x23, jsignHigh, sx, dx);
    lastRadix4(y01, y23, jsignHigh, sy, dy);
    Quad lo = VEXAL_SHUFFLE4X2(sx, sy, 0, 1, 4, 5), hi = VEXAL_SHUFFLE4X2(sx, sy, 2, 3, 6, 7);
    storeQuad(o, lo + hi);
    storeQuad(o + n, lo - hi);
    lo = VEXAL_SHUFFLE4X2(dx, dy, 0, 1, 4, 5);
    hi = VEXAL_SHUFFLE4X2(dx, dy, 2, 3, 6, 7);
    storeQuad(o + n / 2, lo + hi);
    storeQuad(o + 3 * n / 2, lo - hi);
}

inline Quad lastRadix2(Quad v)
{
    const Quad lo = VEXAL_SHUFFLE4(v, 0, 1, 0, 1), hi = VEXAL_SHUFFLE4(v, 2, 3, 2, 3);
    return VEXAL_SHUFFLE4X2(lo + hi, lo - hi, 0, 1, 4, 5);
}

// The pair g (x), g + n/2 (y) in order at o and o + n/2.
inline void lastRadix2Pair(Quad x, Quad y, float* o, int n)
{
    const Quad lo = VEXAL_SHUFFLE4X2(x, y, 0, 1, 4, 5), hi = VEXAL_SHUFFLE4X2(x, y, 2, 3, 6, 7);
    storeQuad(o, lo + hi);
    storeQuad(o + n, lo - hi);
}

// The stage of length L (16 or 8) and the last one after it, block by block in
// registers. With dst the blocks at g and g + n/2 go together and land in
// order; without, the result stays in a, in bit-reversed order.
template <int L>
void lastTwoStages(int n, float* a, float* dst, const int* rev, Quad jsign, Quad jsignHigh, const Quad* tw)
{
    const int half = n / 2;
    const int blocks = dst ? 2 : 1;
    for (int g = 0; g < (dst ? half : n); g += L) {
        Quad x[2][L / 2];
        for (int b = 0; b < blocks; ++b) {
            const float* p = a + 2 * (g + b * half);
            for (int i = 0; i < L / 2; ++i) {
                x[b][i] = loadQuad(p + 4 * i);
            }
            if (L == 16) {
                butterfly4(x[b][0], x[b][2], x[b][4], x[b][6], jsign, tw);
                butterfly4(x[b][1], x[b][3], x[b][5], x[b][7], jsign, tw + 6);
            } else {
                butterfly4(x[b][0], x[b][1], x[b][2], x[b][3], jsign, tw);
            }
        }
        if (L == 16) {
            for (int h = 0; h < 4; ++h) {
                if (dst) {
                    lastRadix4Pair(x[0][2 * h], x[0][2 * h + 1], x[1][2 * h], x[1][2 * h + 1], jsignHigh,
                                   dst + 2 * rev[g + 4 * h], n);
                } else {
                    float* p = a + 2 * (g + 4 * h);
                    storeQuad(p, x[0][2 * h]);
                    storeQuad(p + 4, x[0][2 * h + 1]);
                    lastRadix4InPlace(p, jsignHigh);
                }
            }
        } else {
            for (int h = 0; h < 4; ++h) {
                if (dst) {
                    lastRadix2Pair(x[0][h], x[1][h], dst + 2 * rev[g + 2 * h], n);
                } else {
                    storeQuad(a + 2 * (g + 2 * h), lastRadix2(x[0][h]));
                }
            }
        }
    }
}

#if VEXAL_AVX_BUILD
// The AVX build of storedCore's stages: the same operations lane for lane, four
// butterflies per vector, on the stage twiddles as relaidForAvx leaves them.

VEXAL_TARGET_AVX inline Oct loadOct(const float* p)
{
    Oct v;
    loadVector(p, v);
    return v;
}

VEXAL_TARGET_AVX inline void storeOct(float* p, Oct v)
{
    storeVector(p, v);
}

// Low half to lo, high half to hi.
VEXAL_TARGET_AVX inline void storeHalves(float* lo, float* hi, Oct v)
{
    _mm256_storeu2_m128(hi, lo, v);
}

VEXAL_TARGET_AVX inline Oct jsignOf(float sg)
{
    return Oct{-sg, sg, -sg, sg, -sg, sg, -sg, sg};
}

VEXAL_TARGET_AVX inline Oct jsignHighOf(float sg)
{
    return Oct{1.0f, 1.0f, -sg, sg, 1.0f, 1.0f, -sg, sg};
}

// The six twiddle vectors of butterflies j .. j + 3 (relaid) at tw.
VEXAL_TARGET_AVX inline void loadTwiddles(const Quad* tw, Oct* t)
{
    const float* f = reinterpret_cast<const float*>(tw);
    for (int k = 0; k < 6; ++k) {
        t[k] = loadOct(f + 8 * k);
    }
}

// One stage of length len (len / 4 a multiple of 4) from src to dst, which may
// be src; with Scaled the inputs are multiplied by scale first.
template <bool Scaled>
VEXAL_TARGET_AVX void stageAvx(int n, int len, const float* src, float* dst, float sg, const Quad* tw, float scale)
{
    const int q = len / 4;
    const Oct jsign = jsignOf(sg);
    const Oct sc = _mm256_set1_ps(scale);
    for (int g = 0; g < n; g += len) {
        for (int j = 0; j < q; j += 4) {
            Oct t[6];
            loadTwiddles(tw + 3 * j, t);
            butterfly4x2<Scaled>(src + 2 * (g + j), dst + 2 * (g + j), q, jsign, t, sc);
        }
    }
}

// lastTwoStages<16>: the length-16 stage four butterflies per vector, the last
// one on the groups h and h + 1 side by side.
VEXAL_TARGET_AVX void lastTwoStages16Avx(int n, float* a, float* dst, const int* rev, float sg, const Quad* tw)
{
    const int half = n / 2;
    const int blocks = dst ? 2 : 1;
    const Oct jsign = jsignOf(sg), jsignHigh = jsignHighOf(sg);
    Oct t[6];
    loadTwiddles(tw, t);
    for (int g = 0; g < (dst ? half : n); g += 16) {
        Oct x[2][4];
        for (int b = 0; b < blocks; ++b) {
            const float* p = a + 2 * (g + b * half);
            for (int i = 0; i < 4; ++i) {
                x[b][i] = loadOct(p + 8 * i);
            }
            butterfly4(x[b][0], x[b][1], x[b][2], x[b][3], jsign, t);
        }
        for (int h = 0; h < 4; h += 2) {
            Oct s[2], d[2];
            for (int b = 0; b < blocks; ++b) {
                const Oct x01 = _mm256_permute2f128_ps(x[b][h], x[b][h + 1], 0x20);
                const Oct x23 = _mm256_permute2f128_ps(x[b][h], x[b][h + 1], 0x31);
                s[b] = x01 + x23;
                d[b] = _mm256_permute_ps(x01 - x23, _MM_SHUFFLE(2, 3, 1, 0)) * jsignHigh;
            }
            if (dst) {
                float* o0 = dst + 2 * rev[g + 4 * h];
                float* o1 = dst + 2 * rev[g + 4 * h + 4];
                Oct lo = _mm256_shuffle_ps(s[0], s[1], _MM_SHUFFLE(1, 0, 1, 0));
                Oct hi = _mm256_shuffle_ps(s[0], s[1], _MM_SHUFFLE(3, 2, 3, 2));
                storeHalves(o0, o1, lo + hi);
                storeHalves(o0 + n, o1 + n, lo - hi);
                lo = _mm256_shuffle_ps(d[0], d[1], _MM_SHUFFLE(1, 0, 1, 0));
                hi = _mm256_shuffle_ps(d[0], d[1], _MM_SHUFFLE(3, 2, 3, 2));
                storeHalves(o0 + n / 2, o1 + n / 2, lo + hi);
                storeHalves(o0 + 3 * n / 2, o1 + 3 * n / 2, lo - hi);
            } else {
                const Oct lo = _mm256_shuffle_ps(s[0], d[0], _MM_SHUFFLE(1, 0, 1, 0));
                const Oct hi = _mm256_shuffle_ps(s[0], d[0], _MM_SHUFFLE(3, 2, 3, 2));
                const Oct r0 = _mm256_shuffle_ps(lo + hi, lo - hi, _MM_SHUFFLE(1, 0, 1, 0));
                const Oct r1 = _mm256_shuffle_ps(lo + hi, lo - hi, _MM_SHUFFLE(3, 2, 3, 2));
                float* p = a + 2 * (g + 4 * h);
                storeOct(p, _mm256_permute2f128_ps(r0, r1, 0x20));
                storeOct(p + 8, _mm256_permute2f128_ps(r0, r1, 0x31));
            }
        }
    }
}

// lastTwoStages<8>: the blocks g and g + 8 side by side.
VEXAL_TARGET_AVX void lastTwoStages8Avx(int n, float* a, float* dst, const int* rev, float sg, const Quad* tw)
{
    const int half = n / 2;
    const int blocks = dst ? 2 : 1;
    const Oct jsign = jsignOf(sg);
    Oct t[6];
    for (int k = 0; k < 6; ++k) {
        t[k] = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(tw + k));
    }
    for (int g = 0; g < (dst ? half : n); g += 16) {
        Oct x[2][4];
        for (int b = 0; b < blocks; ++b) {
            const float* p = a + 2 * (g + b * half);
            const Oct p0 = loadOct(p), p1 = loadOct(p + 8), q0 = loadOct(p + 16), q1 = loadOct(p + 24);
            x[b][0] = _mm256_permute2f128_ps(p0, q0, 0x20);
            x[b][1] = _mm256_permute2f128_ps(p0, q0, 0x31);
            x[b][2] = _mm256_permute2f128_ps(p1, q1, 0x20);
            x[b][3] = _mm256_permute2f128_ps(p1, q1, 0x31);
            butterfly4(x[b][0], x[b][1], x[b][2], x[b][3], jsign, t);
        }
        for (int h = 0; h < 4; ++h) {
            if (dst) {
                float* o0 = dst + 2 * rev[g + 2 * h];
                float* o1 = dst + 2 * rev[g + 8 + 2 * h];
                const Oct lo = _mm256_shuffle_ps(x[0][h], x[1][h], _MM_SHUFFLE(1, 0, 1, 0));
                const Oct hi = _mm256_shuffle_ps(x[0][h], x[1][h], _MM_SHUFFLE(3, 2, 3, 2));
                storeHalves(o0, o1, lo + hi);
                storeHalves(o0 + n, o1 + n, lo - hi);
            } else {
                const Oct lo = _mm256_permute_ps(x[0][h], _MM_SHUFFLE(1, 0, 1, 0));
                const Oct hi = _mm256_permute_ps(x[0][h], _MM_SHUFFLE(3, 2, 3, 2));
                float* p = a + 2 * (g + 2 * h);
                storeHalves(p, p + 16, _mm256_shuffle_ps(lo + hi, lo - hi, _MM_SHUFFLE(1, 0, 1, 0)));
            }
        }
    }
}
#endif

// The stage twiddles of an n-point core (stageTwiddleCount entries) as the AVX
// stages read them: in stages with len / 4 >= 4, per four butterflies j .. j + 3,
// the six vectors of j, j + 1 each beside the same one of j + 2, j + 3. Shorter
// stages stay as they are.
std::vector<Quad> relaidForAvx(int n, const std::vector<Quad>& stored)
{
    std::vector<Quad> out(stored);
    size_t at = 0;
    for (int len = n; len > 4; len >>= 2) {
        const int q = len / 4;
        for (int j = 0; q >= 4 && j < q; j += 4) {
            for (int k = 0; k < 6; ++k) {
                out[at + 3 * j + 2 * k] = stored[at + 3 * j + k];
                out[at + 3 * j + 2 * k + 1] = stored[at + 3 * j + 6 + k];
            }
        }
        at += static_cast<size_t>(3 * q);
    }
    return out;
}

// The n-point core (n >= 8) on stored stage twiddles, from src through work to
// dst: the first stage reads src (times scale when given), the later ones run
// in work, and the last one writes dst in order, with the bit reversal folded
// in: groups g and g + n/2 land side by side at rev[g] + i n/4 (i n/2 for the
// radix-2 stage). Without dst the last stage stays in work, in bit-reversed order.
// With avxStored (relaidForAvx of stored) the AVX stages run.
void storedCore(int n, int sign, const float* src, float* work, float* dst, const int* rev, const Quad* stored,
                [[maybe_unused]] const Quad* avxStored, const float* scale = nullptr)
{
    const float sg = static_cast<float>(sign);
    const Quad jsign = {-sg, sg, -sg, sg};
    const Quad jsignHigh = {1.0f, 1.0f, -sg, sg};
    int len = n;
    for (; len > 4; len >>= 2) {
        const int q = len / 4;
        if (len <= 16 && len < n) {
            // the last two stages in one pass
#if VEXAL_AVX_BUILD
            if (avxStored) {
                if (len == 16) {
                    lastTwoStages16Avx(n, work, dst, rev, sg, avxStored);
                } else {
                    lastTwoStages8Avx(n, work, dst, rev, sg, avxStored);
                }
                return;
            }
#endif
            if (len == 16) {
                lastTwoStages<16>(n, work, dst, rev, jsign, jsignHigh, stored);
            } else {
                lastTwoStages<8>(n, work, dst, rev, jsign, jsignHigh, stored);
            }
            return;
        }
#if VEXAL_AVX_BUILD
        if (avxStored && q >= 4) {
            if (scale) {
                stageAvx<true>(n, len, src, work, sg, avxStored, *scale);
            } else {
                stageAvx<false>(n, len, src, work, sg, avxStored, 1.0f);
            }
            scale = nullptr;
            stored += 3 * q;
            avxStored += 3 * q;
            src = work;
            continue;
        }
        if (avxStored) {
            avxStored += 3 * q;
        }
#endif
        if (scale) {
            const Quad sc = {*scale, *scale, *scale, *scale};
            for (int j = 0; j < q; j += 2) {
                butterfly4x2<true>(src + 2 * j, work + 2 * j, q, jsign, stored + 3 * j, sc);
            }
            scale = nullptr;
        } else {
            for (int g = 0; g < n; g += len) {
                for (int j = 0; j < q; j += 2) {
                    butterfly4x2(src + 2 * (g + j), work + 2 * (g + j), q, jsign, stored + 3 * j);
                }
            }
        }
        stored += 3 * q;
        src = work;
    }
    // n = 8 or 16: one stage with twiddles before this one
    const int half = n / 2;
    if (len == 4) {
        for (int g = 0; g < (dst ? half : n); g += 4) {
            float* p = work + 2 * g;
            if (dst) {
                lastRadix4Pair(loadQuad(p), loadQuad(p + 4), loadQuad(p + n), loadQuad(p + n + 4), jsignHigh,
                               dst + 2 * rev[g], n);
            } else {
                lastRadix4InPlace(p, jsignHigh);
            }
        }
    } else {
        for (int g = 0; g < (dst ? half : n); g += 2) {
            if (dst) {
                lastRadix2Pair(loadQuad(work + 2 * g), loadQuad(work + 2 * (g + half)), dst + 2 * rev[g], n);
            } else {
                storeQuad(work + 2 * g, lastRadix2(loadQuad(work + 2 * g)));
            }
        }
    }
}

}  // namespace

void complexFourierTransform(int n2, int sign, float* a, int* ip, float* w)
{
    const int n = n2 / 2;
    if (n2 > 4 * ip[0]) {
        makeTwiddles(n2 / 4, ip, w);
    }
    if (n < 2) {
        return;
    }
    complexCore(n, sign, a, ip, w);
}

namespace {

// The split between the n-point real transform and its n/2-point complex core.
// Cosines from the table, sin(x) = cos(pi/2 - x); the rotations of bins k, k + 1
// (k odd) as vectors, gathered once per size in `pairs` or read from the table.
struct Split {
    Split(int n, const int* ip, const float* w, const Quad* pairs)
        : n(n), half(n / 2), quarter(n / 4), kEnd((n / 2 + 1) / 2), c(w + ip[0]),
          cstride(ip[1] > 0 ? 4 * ip[1] / n : 1), pairs(pairs)
    {
    }

    // e^{+j 2 pi k / n}
    void rot(int k, float& cr, float& si) const
    {
        cr = c[k * cstride];
        si = c[(quarter - k) * cstride];
    }

    void rotPair(int k, Quad& re, Quad& im) const
    {
        if (pairs) {
            re = pairs[k - 1];
            im = pairs[k];
            return;
        }
        const float c0 = c[k * cstride], c1 = c[(k + 1) * cstride];
        const float s0 = c[(quarter - k) * cstride], s1 = c[(quarter - k - 1) * cstride];
        re = Quad{c0, c0, c1, c1};
        im = Quad{s0, s0, s1, s1};
    }

    // Forward: Z in order in z, or bit-reversed (rev given), to a in the
    // routine's layout; conjugate gives the negative-exponent bins instead.
    void forward(const float* z, const int* rev, float* a, bool conjugate) const;
    // Inverse: y in the routine's layout, lane-wise times inMul, with DC and
    // Nyquist given apart, to the half-length spectrum in a (which may be y).
    void inverse(const float* y, float y0, float yn, Quad inMul, float* a) const;

    int n, half, quarter;
    int kEnd;  // pairs (k, half - k) for 0 < k < kEnd
    const float* c;
    int cstride;
    const Quad* pairs;
};

const Quad kConj = {1.0f, -1.0f, 1.0f, -1.0f};
const Quad kFlip = {-1.0f, 1.0f, -1.0f, 1.0f};

// two neighbouring pairs at once: k, k + 1 and m = half - k, m - 1
inline Quad loadHigh(const float* a, int m)  // (Z[m], Z[m - 1])
{
    return VEXAL_SHUFFLE4(loadQuad(a + 2 * (m - 1)), 2, 3, 0, 1);
}

inline void storeHigh(float* a, int m, Quad v)
{
    storeQuad(a + 2 * (m - 1), VEXAL_SHUFFLE4(v, 2, 3, 0, 1));
}

void Split::forward(const float* z, const int* rev, float* a, bool conjugate) const
{
    auto at = [&](int i) { return z + 2 * (rev ? rev[i] : i); };
    const float z0r = z[0], z0i = z[1];
    a[0] = z0r + z0i;
    a[1] = z0r - z0i;
    int k = 1;
    for (; k + 1 < kEnd; k += 2) {
        const int m = half - k;
        Quad zk, zm;
        if (rev) {
            const float *p = at(k), *p1 = at(k + 1), *q = at(m), *q1 = at(m - 1);
            zk = Quad{p[0], p[1], p1[0], p1[1]};
            zm = Quad{q[0], q[1], q1[0], q1[1]} * kConj;
        } else {
            zk = loadQuad(z + 2 * k);
            zm = loadHigh(z, m) * kConj;
        }
        // E = (Z[k] + conj Z[m]) / 2, O = (Z[k] - conj Z[m]) / (2j), Y[k] = E + e^{+j..} O
        const Quad e = (zk + zm) * Quad{0.5f, 0.5f, 0.5f, 0.5f};
        const Quad o = swapPairs(zk - zm) * Quad{0.5f, -0.5f, 0.5f, -0.5f};
        Quad re, im;
        rotPair(k, re, im);
        const Quad t = o * re + swapPairs(o) * (im * kFlip);
        if (conjugate) {
            storeQuad(a + 2 * k, (e + t) * kConj);
            storeHigh(a, m, e - t);
        } else {
            storeQuad(a + 2 * k, e + t);
            storeHigh(a, m, (e - t) * kConj);
        }
    }
    for (; k < kEnd; ++k) {
        const int m = half - k;
        const float zkr = at(k)[0], zki = at(k)[1];
        const float zmr = at(m)[0], zmi = at(m)[1];
        const float er = 0.5f * (zkr + zmr), ei = 0.5f * (zki - zmi);
        const float orr = 0.5f * (zki + zmi), oi = -0.5f * (zkr - zmr);
        float cr, si;
        rot(k, cr, si);
        const float tr = cr * orr - si * oi, ti = cr * oi + si * orr;
        a[2 * k] = er + tr;
        a[2 * k + 1] = ei + ti;
        a[2 * m] = er - tr;
        a[2 * m + 1] = -(ei - ti);
        if (conjugate) {
            a[2 * k + 1] = -a[2 * k + 1];
            a[2 * m + 1] = -a[2 * m + 1];
        }
    }
    // k = n/4 pairs with itself and comes out as Z[k] unchanged
    if (half >= 2) {
        const int q = half / 2;
        a[2 * q] = at(q)[0];
        a[2 * q + 1] = conjugate ? -at(q)[1] : at(q)[1];
    }
}

void Split::inverse(const float* y, float y0, float yn, Quad inMul, float* a) const
{
    a[0] = 0.5f * (y0 + yn);
    a[1] = 0.5f * (y0 - yn);
    int k = 1;
    for (; k + 1 < kEnd; k += 2) {
        const int m = half - k;
        const Quad yk = loadQuad(y + 2 * k) * inMul, ym = loadHigh(y, m) * inMul * kConj;
        // E = (Y[k] + conj Y[m]) / 2, O = (Y[k] - conj Y[m]) e^{-j..} / 2
        const Quad e = (yk + ym) * Quad{0.5f, 0.5f, 0.5f, 0.5f};
        const Quad d = (yk - ym) * Quad{0.5f, 0.5f, 0.5f, 0.5f};
        Quad re, im;
        rotPair(k, re, im);
        const Quad o = d * re + swapPairs(d) * (im * kConj);
        // Z[k] = E + j O, Z[m] = conj(E - j O)
        const Quad jo = swapPairs(o) * kFlip;
        storeQuad(a + 2 * k, e + jo);
        storeHigh(a, m, (e - jo) * kConj);
    }
    const float mr = inMul[0], mi = inMul[1];
    for (; k < kEnd; ++k) {
        const int m = half - k;
        const float ykr = y[2 * k] * mr, yki = y[2 * k + 1] * mi;
        const float ymr = y[2 * m] * mr, ymi = y[2 * m + 1] * mi;
        const float er = 0.5f * (ykr + ymr), ei = 0.5f * (yki - ymi);
        const float dr = 0.5f * (ykr - ymr), di = 0.5f * (yki + ymi);
        float cr, si;
        rot(k, cr, si);
        const float orr = cr * dr + si * di, oi = cr * di - si * dr;
        a[2 * k] = er - oi;
        a[2 * k + 1] = ei + orr;
        a[2 * m] = er + oi;
        a[2 * m + 1] = -ei + orr;
    }
    // k = n/4 pairs with itself and stays
    if (half >= 2) {
        const int q = half / 2;
        a[2 * q] = y[2 * q] * mr;
        a[2 * q + 1] = y[2 * q + 1] * mi;
    }
}

// The real transform in place on tables already made; stored: the stage
// twiddles of the half-length core for this sign, or null.
void realCore(int n, int sign, float* a, const int* ip, const float* w, const Quad* stored)
{
    const int half = n / 2;
    const Split split(n, ip, w, nullptr);
    if (sign >= 0) {
        if (half >= 2) {
            complexCore(half, 1, a, ip, w, nullptr, stored);
        }
        split.forward(a, nullptr, a, false);
    } else {
        split.inverse(a, a[0], a[1], Quad{1.0f, 1.0f, 1.0f, 1.0f}, a);
        if (half >= 2) {
            complexCore(half, -1, a, ip, w, nullptr, stored);
        }
    }
}

}  // namespace

void realFourierTransform(int n, int sign, float* a, int* ip, float* w)
{
    if (n > 4 * ip[0]) {
        makeTwiddles(n / 4, ip, w);
    }
    if (n > 4 * ip[1]) {
        makeCosines(n / 4, ip, w + ip[0]);
    }
    realCore(n, sign, a, ip, w, nullptr);
}

// ---------------------------------------------------------------------------

struct FFT_radix4Private {
    int fftsize;
    int* realIp;       // n entries
    float* realW;      // n entries
    int* complexIp;    // 2n entries
    float* complexW;   // 2n entries
    std::vector<float> work;  // 2n entries: the cores' working copy
    // Stage twiddles per sign (index 0: +1, 1: -1) of the real transform's
    // n/2-point core and of the n-point complex core.
    std::vector<Quad> realStages[2];
    // The split's rotations of bins k, k + 1 (k odd) at entries k - 1 and k.
    std::vector<Quad> splitRotations;
    std::vector<Quad> complexStages[2];
    // The same relaid for the AVX stages; empty without AVX.
    std::vector<Quad> realStagesAvx[2];
    std::vector<Quad> complexStagesAvx[2];
};


FFT_radix4::FFT_radix4(int fftsize)
{
    // the check as the engine meets it, through the wrapper
    if (!isPowOf2(fftsize)) {
        assertionFailed("FFTWrapper::isPowOf2(fftsize)", __FILE__, __LINE__);
    }
    pp = new FFT_radix4Private;
    pp->fftsize = fftsize;
    pp->realIp = new int[fftsize < 2 ? 2 : fftsize]();
    pp->realW = new float[fftsize]();
    pp->complexIp = new int[2 * fftsize]();
    pp->complexW = new float[2 * fftsize]();
    pp->work.assign(static_cast<size_t>(2 * fftsize), 0.0f);
    // The tables as the first call would make them, and every stage's twiddles from them.
    if (fftsize >= 4) {
        makeTwiddles(fftsize / 4, pp->realIp, pp->realW);
        makeCosines(fftsize / 4, pp->realIp, pp->realW + pp->realIp[0]);
    }
    if (fftsize >= 2) {
        makeTwiddles(fftsize / 2, pp->complexIp, pp->complexW);
    }
    if (fftsize >= 4) {
        const float* c = pp->realW + pp->realIp[0];
        const int cstride = 4 * pp->realIp[1] / fftsize;
        const int quarter = fftsize / 4;
        const int kEnd = (fftsize / 2 + 1) / 2;
        pp->splitRotations.resize(static_cast<size_t>(kEnd) + 1);
        for (int k = 1; k + 1 < kEnd; k += 2) {
            const float c0 = c[k * cstride], c1 = c[(k + 1) * cstride];
            const float s0 = c[(quarter - k) * cstride], s1 = c[(quarter - k - 1) * cstride];
            pp->splitRotations[k - 1] = Quad{c0, c0, c1, c1};
            pp->splitRotations[k] = Quad{s0, s0, s1, s1};
        }
    }
    for (int s = 0; s < 2; ++s) {
        const int sign = s == 0 ? 1 : -1;
        if (fftsize >= 16) {
            pp->realStages[s].resize(static_cast<size_t>(stageTwiddleCount(fftsize / 2)));
            complexCore(fftsize / 2, sign, nullptr, pp->realIp, pp->realW, pp->realStages[s].data());
        }
        if (fftsize >= 8) {
            pp->complexStages[s].resize(static_cast<size_t>(stageTwiddleCount(fftsize)));
            complexCore(fftsize, sign, nullptr, pp->complexIp, pp->complexW, pp->complexStages[s].data());
        }
        if (avxAvailable()) {
            pp->realStagesAvx[s] = relaidForAvx(fftsize / 2, pp->realStages[s]);
            pp->complexStagesAvx[s] = relaidForAvx(fftsize, pp->complexStages[s]);
        }
    }
}

FFT_radix4::~FFT_radix4()
{
    delete[] pp->realIp;
    delete[] pp->realW;
    delete[] pp->complexIp;
    delete[] pp->complexW;
    delete pp;
}

const char* FFT_radix4::name() const
{
    return "radix4";
}

int FFT_radix4::fftSize() const
{
    return pp->fftsize;
}

namespace {

const Quad* stagesOf(const std::vector<Quad>& v)
{
    return v.empty() ? nullptr : v.data();
}

// The AVX stage twiddles when the AVX build is in use, else null.
const Quad* avxStagesOf(const std::vector<Quad>& v)
{
    return avxInUse() ? stagesOf(v) : nullptr;
}

}  // namespace

void FFT_radix4::realForward(const Vector* x, ComplexVector* fx)
{
    VEXAL_ASSERT(x->size()==pp->fftsize);
    VEXAL_ASSERT(fx->size()==pp->fftsize/2+1);
    const int n = pp->fftsize;
    // the core from x into the work area, left in bit-reversed order; the split
    // reads it from there and writes the conjugated bins in order into the output
    float* a = reinterpret_cast<float*>(fx->data());
    float* work = pp->work.data();
    const Split split(n, pp->realIp, pp->realW, stagesOf(pp->splitRotations));
    if (n >= 16) {
        storedCore(n / 2, 1, x->data(), work, nullptr, pp->realIp + 2, pp->realStages[0].data(),
                   avxStagesOf(pp->realStagesAvx[0]));
        split.forward(work, pp->realIp + 2, a, true);
    } else {
        std::memcpy(work, x->data(), sizeof(float) * n);
        if (n >= 4) {
            complexCore(n / 2, 1, work, pp->realIp, pp->realW);
        }
        split.forward(work, nullptr, a, true);
    }
    Complex* out = fx->data();
    const float nyquist = a[1];
    out[0].im = 0.0f;
    out[n / 2] = Complex{nyquist, 0.0f};
}

void FFT_radix4::realInverse(const ComplexVector* fx, Vector* x)
{
    VEXAL_ASSERT(x->size()==pp->fftsize);
    VEXAL_ASSERT(fx->size()==pp->fftsize/2+1);
    const int n = pp->fftsize;
    const Complex* in = fx->data();
    // 2/n is a power of two: scaling the input is exact and saves a pass; the
    // split reads the conjugated bins straight from the input
    const float scale = 2.0f / static_cast<float>(n);
    const Quad inMul = {scale, -scale, scale, -scale};
    const Split split(n, pp->realIp, pp->realW, stagesOf(pp->splitRotations));
    const float* y = reinterpret_cast<const float*>(in);
    if (n >= 16) {
        float* work = pp->work.data();
        split.inverse(y, in[0].re * scale, in[n / 2].re * scale, inMul, work);
        storedCore(n / 2, -1, work, work, x->data(), pp->realIp + 2, pp->realStages[1].data(),
                   avxStagesOf(pp->realStagesAvx[1]));
    } else {
        float* a = x->data();
        split.inverse(y, in[0].re * scale, in[n / 2].re * scale, inMul, a);
        if (n >= 4) {
            complexCore(n / 2, -1, a, pp->realIp, pp->realW);
        }
    }
}

void FFT_radix4::complexForward(const ComplexVector* x, ComplexVector* fx)
{
    VEXAL_ASSERT(x->size()==pp->fftsize);
    VEXAL_ASSERT(fx->size()==pp->fftsize);
    const int n = pp->fftsize;
    const float* in = reinterpret_cast<const float*>(x->data());
    float* out = reinterpret_cast<float*>(fx->data());
    if (n >= 8) {
        // the first stage reads x, the last writes fx: in place is fine
        storedCore(n, -1, in, pp->work.data(), out, pp->complexIp + 2, pp->complexStages[1].data(),
                   avxStagesOf(pp->complexStagesAvx[1]));
        return;
    }
    if (fx != x) {
        std::memcpy(out, in, sizeof(Complex) * n);
    }
    if (n >= 2) {
        complexCore(n, -1, out, pp->complexIp, pp->complexW);
    }
}

void FFT_radix4::complexInverse(const ComplexVector* fx, ComplexVector* x)
{
    VEXAL_ASSERT(x->size()==pp->fftsize);
    VEXAL_ASSERT(fx->size()==pp->fftsize);
    const int n = pp->fftsize;
    // 1/n is a power of two: scaling the input is exact, and the first stage does it
    const float scale = 1.0f / static_cast<float>(n);
    const float* in = reinterpret_cast<const float*>(fx->data());
    float* out = reinterpret_cast<float*>(x->data());
    if (n >= 8) {
        storedCore(n, 1, in, pp->work.data(), out, pp->complexIp + 2, pp->complexStages[0].data(),
                   avxStagesOf(pp->complexStagesAvx[0]), &scale);
        return;
    }
    for (int k = 0; k < 2 * n; ++k) {
        out[k] = in[k] * scale;
    }
    if (n >= 2) {
        complexCore(n, 1, out, pp->complexIp, pp->complexW);
    }
}

}  // namespace transform
}  // namespace vexal
