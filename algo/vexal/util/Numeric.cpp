/*
 * Provides stateless helpers for rounding, spacing, decibels, float classification and integer
 * parsing.
 */
#include "vexal/util/Numeric.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vexal {

namespace {
constexpr uint32_t kExponentMask = 0x7f800000u;
constexpr uint32_t kMantissaMask = 0x007fffffu;

uint32_t floatBits(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}
}  // namespace

// Halves go towards plus infinity: 2.5 gives 3 and -2.5 gives -2. The sum is done in double
// because in float 0.49999997 + 0.5 would already round to 1.
float roundHalfUp(float x)
{
    return static_cast<float>(std::floor(static_cast<double>(x) + 0.5));
}

float degToRad(float degrees)
{
    return static_cast<float>(static_cast<double>(degrees) * M_PI / 180.0);
}

void linspace(float a, float b, float* values, int count)
{
    if (count < 1)
        return;
    if (count > 1) {
        const float step = (b - a) / static_cast<float>(count - 1);
        for (int i = 0; i < count; ++i)
            values[i] = static_cast<float>(i) * step + a;
    }
    // Storing b directly keeps rounding in the step out of the last value; with count 1 the single
    // value is b, not a.
    values[count - 1] = b;
}

int maxInt(int a, int b)
{
    return a >= b ? a : b;
}

int minInt(int a, int b)
{
    return a <= b ? a : b;
}

float maxFloat(float a, float b)
{
    return a >= b ? a : b;
}

float powerToDb(float power)
{
    const float lg = std::log10(power);
    // The floor also catches zero power, whose logarithm is minus infinity, and NaN, since
    // maxFloat returns its second argument when the comparison fails.
    return maxFloat(static_cast<float>(10.0 * static_cast<double>(lg)), -75.0f);
}

float dbToPower(float db)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 10.0));
}

bool isNan(float x)
{
    // An exponent of all ones marks infinity or NaN, and a nonzero mantissa tells NaN apart.
    // Testing bits does not depend on how the compiler treats NaN comparisons.
    const uint32_t bits = floatBits(x);
    return (bits & kExponentMask) == kExponentMask && (bits & kMantissaMask) != 0;
}

bool isNanOrInf(float x)
{
    return (floatBits(x) & kExponentMask) == kExponentMask;
}

int parseInt(const char* text)
{
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace vexal
