#pragma once

// Integer primitives of the fixed-point noise suppressor: normalisation counts,
// square root, saturating addition, exponential, vector maxima and energy, and
// a radix-2 complex FFT on interleaved 16-bit data. Results are bit-exact.

#include <cstdint>

namespace vexal {
namespace agc {

// 1024 entries: entry k = 32767 x sin(2 pi k / 1024), truncated toward zero.
const int16_t* fixedSineTable();

int normInt32(int32_t x);
int normInt16(int16_t x);
// Leading zero bits of an unsigned 32-bit value (32 for 0).
int leadingZeros(uint32_t x);
int32_t sqrtInt32(int32_t x);
int32_t sqrtSeries(int32_t a);
// e^(x / 2048) in Q16.
int32_t fixedExp(int16_t x);
// 2^(y / 2048) in Q16.
int32_t pow2Fixed(int16_t y);
int16_t addSatInt16(int16_t a, int16_t b);
int16_t maxAbsInt16(const int16_t* v, int16_t length);
int16_t maxInt16(const int16_t* v, int16_t length);
int32_t energyInt16(const int16_t* v, int n, int* shift);
int squareScaling(const int16_t* v, int length, int n);
int bitLength(uint32_t n);
void bitReverseInt16(int16_t* x, int stages);
int fftInt16(int16_t* x, int stages, int mode);
int ifftInt16(int16_t* x, int stages, int mode);

// Defined shifts on widened values: left when s > 0, right (arithmetic) when
// s < 0; shifts of 63 or more give 0 (or -1 for negative values shifted right).
inline int64_t shiftBy(int64_t v, int s)
{
    if (s >= 0)
        return s >= 63 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(v) << s);
    return s <= -63 ? (v < 0 ? -1 : 0) : v >> -s;
}

inline int64_t shr(int64_t v, int s)
{
    return shiftBy(v, -s);
}

inline int64_t shl(int64_t v, int s)
{
    return shiftBy(v, s);
}

inline int32_t sat32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

inline uint32_t satU32(int64_t v)
{
    return v > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : (v < 0 ? 0u : static_cast<uint32_t>(v));
}

inline int16_t sat16(int64_t v)
{
    return v > INT16_MAX ? INT16_MAX : (v < INT16_MIN ? INT16_MIN : static_cast<int16_t>(v));
}

// The low 16 bits as a signed value (two's-complement wrap).
inline int16_t wrap16(int64_t v)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFFu));
}

inline int32_t wrap32(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu));
}

}  // namespace agc
}  // namespace vexal
