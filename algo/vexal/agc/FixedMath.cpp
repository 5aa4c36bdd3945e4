/*
 * Does signal arithmetic in 16 and 32 bits, with intermediate values widened and then wrapped or
 * saturated on purpose. The normalisation counts tell how far a value can be shifted left before
 * it reaches the sign bit, and the square root and the energy scaling build on them. The
 * transforms expect data already put through bitReverseInt16 and take their twiddle factors from
 * the one sine table.
 */
#include "vexal/agc/FixedMath.h"

#include <cmath>

namespace vexal {
namespace agc {

namespace {

struct SineTable {
    int16_t v[1024];
    SineTable()
    {
        for (int k = 0; k < 1024; ++k)
            v[k] = static_cast<int16_t>(std::trunc(32767.0 * std::sin(2.0 * M_PI * k / 1024.0)));
    }
};

}  // namespace

const int16_t* fixedSineTable()
{
    static const SineTable table;
    return table.v;
}

int leadingZeros(uint32_t x)
{
    // The builtin is undefined for 0.
    return x == 0 ? 32 : __builtin_clz(x);
}

int normInt32(int32_t x)
{
    if (x == 0)
        return 0;
    // Negative values are inverted so that both signs count alike: 1 gives 30, while -1 becomes 0
    // and gives 31.
    const uint32_t v = static_cast<uint32_t>(x < 0 ? ~x : x);
    if (v == 0)
        return 31;
    return leadingZeros(v) - 1;
}

int normInt16(int16_t x)
{
    if (x == 0)
        return 0;
    const uint32_t v = static_cast<uint32_t>(x < 0 ? ~static_cast<int32_t>(x) : x);
    if (v == 0)
        return 15;
    return leadingZeros(v) - 17;
}

// Series for the square root of 1 + x, with a = 1 + x in Q31 and u = x / 2 in Q15; -20480 and
// 28672 are the factors -5/8 and 7/8 of the fourth and fifth powers of u. It expects a normalised
// input, as sqrtInt32 prepares it.
int32_t sqrtSeries(int32_t a)
{
    const int64_t half = static_cast<int64_t>(a) >> 1;
    const int64_t u = wrap16((half - 0x40000000) >> 16);
    int64_t b = half + 0x40000000;
    const int64_t w = wrap32(u * u * 2);
    b += (-w) >> 1;
    const int64_t w16 = wrap16((-w) >> 16);
    const int64_t fourth = wrap16((w16 * w16 * 2) >> 16);
    b += 2 * (fourth * -20480);
    const int64_t fifth = wrap16((u * fourth * 2) >> 16);
    b += 2 * (fifth * 28672);
    b += (u * wrap16(w >> 16) * 2) >> 1;
    b += 32768;
    return wrap32(b);
}

int32_t sqrtInt32(int32_t x)
{
    if (x <= 0)
        return 0;
    const int sh = normInt32(x);
    int64_t a = static_cast<int64_t>(x) << sh;
    a = a < 0x7FFF8000 ? a + 32768 : 0x7FFFFFFF;
    const int64_t h = wrap16(a >> 16);
    const int k = sh / 2;
    a = h * 65536;
    if (a < 0)
        a = -a;
    a = sqrtSeries(wrap32(a));
    // An even shift leaves the root too small by sqrt(2); 23170 / 32768 is 1 / sqrt(2), and
    // shifting by 15 instead of 16 doubles that. For x = 4 the shift is 28, k is 14, a becomes
    // 32792 and 32792 >> 14 is 2.
    if (2 * k == sh) {
        const int64_t t = wrap16(a >> 16);
        a = ((23170 * t * 2 + 32768) & 0x7FFF0000) >> 15;
    } else {
        a = a >> 16;
    }
    return static_cast<int32_t>((a & 0xFFFF) >> k);
}

int32_t pow2Fixed(int16_t y)
{
    // y splits into a whole power n and a fraction f in Q14, whose power of two comes from a
    // cubic. y = 2048 gives n = 1, f = 0 and r = 16384, and r << 3 is 131072, which is 2.0 in Q16.
    const int n = y >> 11;
    if (n > 14)
        return 0x7FFFFFFF;
    if (n < -15)
        return 0;
    const int64_t f = wrap16((static_cast<int64_t>(y) - n * 2048) * 8);
    int64_t p = wrap16(((f * 1301) >> 14) + 3726);
    p = wrap16(((f * p) >> 14) + 11356);
    const int64_t r = wrap16(((f * p) >> 14) + 16384);
    if (n >= -2)
        return wrap32(r << (n + 2));
    return static_cast<int32_t>(r >> (-n - 2));
}

int32_t fixedExp(int16_t x)
{
    if (x > 21290)
        return 0x7FFFFFFF;
    if (x < -21290)
        return 0;
    // 23637 / 16384 is log2(e), so x = 2048 becomes y = 2955.
    return pow2Fixed(wrap16((static_cast<int64_t>(x) * 23637 + 8192) >> 14));
}

int16_t addSatInt16(int16_t a, int16_t b)
{
    return sat16(static_cast<int32_t>(a) + b);
}

int16_t maxAbsInt16(const int16_t* v, int16_t length)
{
    int32_t m = 0;
    for (int i = 0; i < length; ++i) {
        // Widened before negating, as 32768 does not fit 16 bits; the result is clipped to 32767.
        const int32_t a = v[i] < 0 ? -static_cast<int32_t>(v[i]) : v[i];
        if (a > m)
            m = a;
    }
    return static_cast<int16_t>(m > 32767 ? 32767 : m);
}

int16_t maxInt16(const int16_t* v, int16_t length)
{
    int16_t m = v[0];
    for (int i = 1; i < length; ++i)
        if (v[i] > m)
            m = v[i];
    return m;
}

int bitLength(uint32_t n)
{
    return 32 - leadingZeros(n);
}

int squareScaling(const int16_t* v, int length, int n)
{
    const int32_t m = maxAbsInt16(v, static_cast<int16_t>(length));
    const int t = normInt32(m * m);
    const int bits = bitLength(static_cast<uint32_t>(n));
    if (m == 0 || t > bits)
        return 0;
    // Enough shift for n squares of the peak to sum within 31 bits: peak 32767 with n = 256 has 1
    // spare bit and a 9-bit count, so each square is shifted by 8.
    return bits - t;
}

int32_t energyInt16(const int16_t* v, int n, int* shift)
{
    const int s = squareScaling(v, n, n);
    int64_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += (static_cast<int32_t>(v[i]) * v[i]) >> s;
    *shift = s;
    return sat32(sum);
}

void bitReverseInt16(int16_t* x, int stages)
{
    const int n = 1 << stages;
    int r = 0;
    for (int k = 1; k < n; ++k) {
        int l = n;
        do {
            l >>= 1;
        } while (r + l > n - 1);
        r = (r & (l - 1)) + l;
        if (k < r) {
            const int16_t re = x[2 * k], im = x[2 * k + 1];
            x[2 * k] = x[2 * r];
            x[2 * k + 1] = x[2 * r + 1];
            x[2 * r] = re;
            x[2 * r + 1] = im;
        }
    }
}

namespace {

// One radix-2 pass over the bit-reversed data; inverse selects the twiddle sign
// and the block-floating scaling.
int transform(int16_t* x, int stages, int mode, bool inverse)
{
    // The sine table holds one turn in 1024 steps, so 10 stages are the limit.
    if (stages < 0 || stages > 10)
        return -1;
    const int n = 1 << stages;
    const int16_t* sine = fixedSineTable();
    int total = 0;
    int c = 9;
    for (int l = 1; l < n; l <<= 1, --c) {
        int shift = 0;
        if (inverse) {
            const int16_t t = maxAbsInt16(x, static_cast<int16_t>(2 * n));
            // A butterfly can raise a component by up to 1 + sqrt(2), and 32767 / 2.414 is about
            // 13573; a peak of 20000 thus shifts this stage by 1. The sum of the shifts is
            // returned for the caller to undo.
            if (t > 13573)
                ++shift;
            if (t > 27146)
                ++shift;
            total += shift;
        }
        for (int m = 0; m < l; ++m) {
            const int j = m << c;
            const int64_t wr = sine[j + 256];
            const int64_t wi = inverse ? sine[j] : -sine[j];
            for (int i = m; i < n; i += 2 * l) {
                const int p = i + l;
                const int64_t rp = x[2 * p], ip = x[2 * p + 1];
                const int64_t ri = x[2 * i], ii = x[2 * i + 1];
                if (mode == 0) {
                    const int64_t tr = (wr * rp - wi * ip) >> 15;
                    const int64_t ti = (wr * ip + wi * rp) >> 15;
                    const int s = inverse ? shift : 1;
                    x[2 * p] = wrap16((ri - tr) >> s);
                    x[2 * p + 1] = wrap16((ii - ti) >> s);
                    x[2 * i] = wrap16((ri + tr) >> s);
                    x[2 * i + 1] = wrap16((ii + ti) >> s);
                } else {
                    const int64_t tr = (wr * rp - wi * ip + 1) >> 1;
                    const int64_t ti = (wr * ip + wi * rp + 1) >> 1;
                    const int64_t qr = ri * 16384, qi = ii * 16384;
                    const int s = inverse ? 14 + shift : 15;
                    const int64_t bias = inverse ? (8192LL << shift) : 16384;
                    x[2 * p] = wrap16((qr - tr + bias) >> s);
                    x[2 * p + 1] = wrap16((qi - ti + bias) >> s);
                    x[2 * i] = wrap16((qr + tr + bias) >> s);
                    x[2 * i + 1] = wrap16((qi + ti + bias) >> s);
                }
            }
        }
    }
    return inverse ? total : 0;
}

}  // namespace

int fftInt16(int16_t* x, int stages, int mode)
{
    return transform(x, stages, mode, false);
}

int ifftInt16(int16_t* x, int stages, int mode)
{
    return transform(x, stages, mode, true);
}

}  // namespace agc
}  // namespace vexal
