/*
 * Converts between floats and packed little-endian integers. Reading assembles the bytes into a
 * signed integer and divides by its full scale, 2 to the power of the width less one. Writing goes
 * through one scaling routine for the three widths, then stores as many low bytes as the width
 * needs. The array forms repeat the single-sample forms at a fixed byte stride.
 */
#include "vexal/util/Conversions.h"

#include <cmath>
#include <cstdint>

namespace vexal {

namespace {

float clipUnit(float x)
{
    if (x < -1.0f)
        return -1.0f;
    if (x > 1.0f)
        return 1.0f;
    return x;
}

// Scales, saturates and rounds half up; NaN gives 0 at every width.
int32_t floatToScaledInt(float x, int nbits)
{
    // At 16 bits the scale is 32768 and top is 32767, so 0.5 gives 16384, 1.0 saturates to 32767
    // and -1.0 gives -32768.
    const float scale = static_cast<float>(INT64_C(1) << (nbits - 1));
    const double top = static_cast<double>(scale) - 1.0;
    float y = x * scale;
    if (std::isnan(y))
        return 0;
    if (static_cast<double>(y) < -top - 0.5)
        y = -scale;
    else if (static_cast<double>(y) > top - 0.5)
        y = nbits == 32 ? scale : static_cast<float>(top);
    const float v = static_cast<float>(std::floor(static_cast<double>(y) + 0.5));
    // Only the 32-bit width gets here: 1.0 scales to 2^31, one more than int32_t holds, and
    // casting that would be undefined.
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

void writeLittleEndian(int32_t value, byte* bytes, int count)
{
    // Shifting an unsigned copy keeps the two's complement bytes: -2 in two bytes is FE FF.
    const uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<byte>(u >> (8 * i));
}

}  // namespace

float int16ToFloat(const byte* bytes)
{
    const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
    return clipUnit(static_cast<float>(v) / 32768.0f);
}

float int24ToFloat(const byte* bytes)
{
    // The top byte carries the sign, so it is widened as signed: bytes 00 00 80 give -8388608 and
    // so -1.0.
    const int32_t top = static_cast<int8_t>(bytes[2]);
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(top) << 16) | (bytes[1] << 8) | bytes[0];
    return clipUnit(static_cast<float>(v) / 8388608.0f);
}

float int32ToFloat(const byte* bytes)
{
    const uint32_t u = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
        | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return clipUnit(static_cast<float>(static_cast<int32_t>(u)) / 2147483648.0f);
}

void floatToInt16(float x, byte* bytes)
{
    writeLittleEndian(floatToScaledInt(x, 16), bytes, 2);
}

void floatToInt24(float x, byte* bytes)
{
    writeLittleEndian(floatToScaledInt(x, 24), bytes, 3);
}

void floatToInt32(float x, byte* bytes)
{
    writeLittleEndian(floatToScaledInt(x, 32), bytes, 4);
}

int16_t floatToInt16Sample(float x)
{
    return static_cast<int16_t>(floatToScaledInt(x, 16));
}

float int16SampleToFloat(int16_t v)
{
    return static_cast<float>(v) / 32768.0f;
}

void floatsToInt16Bytes(const float* values, byte* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        floatToInt16(values[i], bytes + 2 * i);
}

void floatsToInt24Bytes(const float* values, byte* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        floatToInt24(values[i], bytes + 3 * i);
}

void floatsToInt32Bytes(const float* values, byte* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        floatToInt32(values[i], bytes + 4 * i);
}

}  // namespace vexal
