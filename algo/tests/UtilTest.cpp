/*
 * Checks three groups of helpers: float samples converted to and from 16, 24 and 32-bit bytes,
 * small numeric functions, and the error raiser. The conversion tests loop over one table of
 * widths, so a rule such as rounding or saturation is checked through the same code at each size.
 * Samples written as bytes are rebuilt into signed integers here, independently of the readers
 * being tested. The raiser tests also pin down what is thrown, a pointer to a text buffer that the
 * next raise reuses.
 */
#include "vexal/util/Conversions.h"
#include "vexal/util/Error.h"
#include "vexal/util/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace vexal;

namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Ties a sample width to its converters so that a test can loop over widths. The last argument of
// writeArray counts samples, not bytes.
struct WidthCase {
    int nbits;
    void (*write)(float, byte*);
    float (*read)(const byte*);
    void (*writeArray)(const float*, byte*, int);
};

// The order matters: the rounding test picks an entry by index, 0 for 16 bits, 1 for 24 and 2 for
// 32.
const WidthCase kWidths[] = {
    {16, floatToInt16, int16ToFloat, floatsToInt16Bytes},
    {24, floatToInt24, int24ToFloat, floatsToInt24Bytes},
    {32, floatToInt32, int32ToFloat, floatsToInt32Bytes},
};

// Converts x with the writer under test and returns the stored integer. For 16 bits, bytes FF FF
// give u = 0xFFFF; shifted left by 16 and arithmetically back, that becomes -1.
int64_t written(const WidthCase& w, float x)
{
    // The fill pattern marks bytes the writer must leave alone. A 16 or 24-bit writer has a spare
    // byte after its sample to check; a 32-bit one fills the array.
    byte b[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    w.write(x, b);
    const int n = w.nbits / 8;
    if (n < 4) {
        EXPECT_EQ(b[n], 0xAA) << "wrote past the sample";
    }
    uint32_t u = 0;
    for (int i = 0; i < n; ++i)
        u |= static_cast<uint32_t>(b[i]) << (8 * i);
    // sign-extend from the top byte
    const int shift = 32 - w.nbits;
    // The left shift is done unsigned, so moving a set bit into the sign position is well defined;
    // the signed right shift then copies it down.
    return static_cast<int32_t>(u << shift) >> shift;
}

std::vector<byte> bytesOf(std::initializer_list<int> list)
{
    std::vector<byte> v;
    for (int x : list)
        v.push_back(static_cast<byte>(x));
    return v;
}

}  // namespace

TEST(SampleConversion, FloatToIntegerRoundsHalfUpAndSaturatesAtEveryWidth)
{
    struct Case {
        int nbits;
        float x;
        int64_t expected;
    };
    const double s16 = 32768.0, s24 = 8388608.0, s32 = 2147483648.0;
    // Divisors are the full scales, so 0.5 / s16 is exactly half a step. Halves go up, not away
    // from zero: 0.5 gives 1, -0.5 gives 0 and -1.5 gives -1. 0.99999f scales to about 32767.67,
    // rounds to 32768 and must then be clipped to 32767. NaN becomes 0.
    const Case cases[] = {
        {16, 1.0f, 32767},
        {16, -1.0f, -32768},
        {16, 0.5f, 16384},
        {16, 0.99999f, 32767},
        {16, -1.5f, -32768},
        {16, 2.0f, 32767},
        {16, 0.0f, 0},
        {16, static_cast<float>(0.5 / s16), 1},
        {16, static_cast<float>(-0.5 / s16), 0},
        {16, static_cast<float>(-1.5 / s16), -1},
        {16, static_cast<float>(1.49 / s16), 1},
        {16, static_cast<float>(-32767.5 / s16), -32767},
        {16, static_cast<float>(-32767.75 / s16), -32768},
        {16, kInf, 32767},
        {16, -kInf, -32768},
        {16, kNan, 0},
        {24, 1.0f, 8388607},
        {24, -1.0f, -8388608},
        {24, 0.5f, 4194304},
        {24, 2.0f, 8388607},
        {24, -3.0f, -8388608},
        {24, static_cast<float>(2.5 / s24), 3},
        {24, static_cast<float>(-2.5 / s24), -2},
        {24, kNan, 0},
        {32, 1.0f, 2147483647},
        {32, 2.0f, 2147483647},
        {32, kInf, 2147483647},
        {32, -1.0f, -2147483648LL},
        {32, -2.0f, -2147483648LL},
        {32, 0.5f, 1073741824},
        {32, static_cast<float>(256.5 / s32), 257},
        {32, static_cast<float>(-256.5 / s32), -256},
        {32, kNan, 0},
    };
    for (const Case& c : cases) {
        const WidthCase& w = kWidths[c.nbits == 16 ? 0 : c.nbits == 24 ? 1 : 2];
        EXPECT_EQ(written(w, c.x), c.expected) << c.nbits << " bits, x = " << c.x;
    }
}

// Compares raw bytes, so the byte order is fixed without relying on the reassembly in written().
// Positive full scale is 0x7FFF and negative 0x8000 at 16 bits, low byte first.
TEST(SampleConversion, FullScaleBytesAreLittleEndian)
{
    struct Case {
        void (*write)(float, byte*);
        int count;
        float x;
        std::vector<byte> expected;
    };
    const Case cases[] = {
        {floatToInt16, 2, 1.0f, bytesOf({0xFF, 0x7F})},
        {floatToInt16, 2, -1.0f, bytesOf({0x00, 0x80})},
        {floatToInt24, 3, 1.0f, bytesOf({0xFF, 0xFF, 0x7F})},
        {floatToInt24, 3, -1.0f, bytesOf({0x00, 0x00, 0x80})},
        {floatToInt32, 4, 1.0f, bytesOf({0xFF, 0xFF, 0xFF, 0x7F})},
        {floatToInt32, 4, -1.0f, bytesOf({0x00, 0x00, 0x00, 0x80})},
    };
    for (const Case& c : cases) {
        std::vector<byte> got(c.count);
        c.write(c.x, got.data());
        EXPECT_EQ(got, c.expected) << c.count << " bytes, x = " << c.x;
    }
}

TEST(SampleConversion, IntegerToFloatDividesByScale)
{
    struct Case {
        float (*read)(const byte*);
        std::vector<byte> bytes;
        float expected;
    };
    // The divisor is the negative full scale, so 0x7FFF reads as 32767/32768, just under 1. At 32
    // bits the largest integer does read as 1.0f, because a float has 24 significant bits and
    // 2147483647 rounds up to 2147483648.
    const Case cases[] = {
        {int16ToFloat, bytesOf({0x00, 0x80}), -1.0f},
        {int16ToFloat, bytesOf({0xFF, 0x7F}), 32767.0f / 32768.0f},
        {int16ToFloat, bytesOf({0xFF, 0xFF}), -1.0f / 32768.0f},
        {int16ToFloat, bytesOf({0x00, 0x40}), 0.5f},
        {int24ToFloat, bytesOf({0x00, 0x00, 0x80}), -1.0f},
        {int24ToFloat, bytesOf({0xFF, 0xFF, 0x7F}), 8388607.0f / 8388608.0f},
        {int24ToFloat, bytesOf({0xFF, 0xFF, 0xFF}), -1.0f / 8388608.0f},
        {int24ToFloat, bytesOf({0x01, 0x00, 0x00}), 1.0f / 8388608.0f},
        {int32ToFloat, bytesOf({0x00, 0x00, 0x00, 0x80}), -1.0f},
        {int32ToFloat, bytesOf({0xFF, 0xFF, 0xFF, 0x7F}), 1.0f},
        {int32ToFloat, bytesOf({0x00, 0x00, 0x00, 0x40}), 0.5f},
        {int32ToFloat, bytesOf({0xFF, 0xFF, 0xFF, 0xFF}), -1.0f / 2147483648.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.read(c.bytes.data()), c.expected) << c.bytes.size() << " bytes";
}

TEST(SampleConversion, IntegerSamplesSurviveTheRoundTrip)
{
    for (const WidthCase& w : kWidths) {
        // The bounds and the loop variable are 64-bit, so stepping past the largest 32-bit value
        // cannot overflow.
        const int64_t lo = -(INT64_C(1) << (w.nbits - 1));
        const int64_t hi = (INT64_C(1) << (w.nbits - 1)) - 1;
        // every 16-bit value; a spread of the wider ones, both ends included
        const int64_t step = w.nbits == 16 ? 1 : (w.nbits == 24 ? 251 : 65521);
        std::vector<int64_t> values;
        for (int64_t v = lo; v <= hi; v += step)
            values.push_back(v);
        // The steps need not land on hi, so it is added explicitly. At 16 bits it is there twice,
        // which does no harm.
        values.push_back(hi);
        for (int64_t v : values) {
            byte b[4];
            // Lays out the two's complement bytes by hand, low byte first, so that the reader is
            // not fed by the writer it is checked with.
            for (int i = 0; i < w.nbits / 8; ++i)
                b[i] = static_cast<byte>(static_cast<uint64_t>(v) >> (8 * i));
            const float f = w.read(b);
            if (w.nbits == 32 && (v > 16777216 || v < -16777216))
                continue;  // beyond float precision the round trip is not exact
            ASSERT_EQ(written(w, f), v) << w.nbits << " bits";
        }
    }
}

TEST(SampleConversion, ArrayFormsWriteConsecutiveSamples)
{
    const float values[] = {1.0f, -1.0f, 0.5f, kNan};
    for (const WidthCase& w : kWidths) {
        const int n = w.nbits / 8;
        // The extra byte at the end keeps its fill in both buffers, so an array writer that runs
        // past four samples makes the comparison fail.
        std::vector<byte> got(4 * n + 1, 0xAA);
        w.writeArray(values, got.data(), 4);
        std::vector<byte> expected(4 * n + 1, 0xAA);
        for (int i = 0; i < 4; ++i)
            w.write(values[i], expected.data() + i * n);
        EXPECT_EQ(got, expected) << w.nbits << " bits";
    }
}

TEST(NumericUtils, RoundHalfUp)
{
    // 0.49999997f is the largest float below 0.5. Adding 0.5f to it in single precision rounds to
    // 1.0, so a plain floor(x + 0.5f) would give 1 instead of 0.
    const std::pair<float, float> cases[] = {
        {2.5f, 3.0f}, {-2.5f, -2.0f}, {-0.5f, 0.0f}, {1.49f, 1.0f}, {0.49999997f, 0.0f}, {-1.5f, -1.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(roundHalfUp(c.first), c.second) << c.first;
}

TEST(NumericUtils, LinspaceEndsExactlyAtB)
{
    float v[5];
    linspace(0.0f, 1.0f, v, 5);
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(v[i], expected[i]);

    // With a single point there is no interval to divide by, and the result is the end value 9,
    // not the start value 3.
    float one[1] = {-7.0f};
    linspace(3.0f, 9.0f, one, 1);
    EXPECT_EQ(one[0], 9.0f);

    // The step of 0.2 has no exact float form, so the last element must be b itself and not the
    // result of accumulated steps.
    float odd[4];
    linspace(0.1f, 0.7f, odd, 4);
    EXPECT_EQ(odd[3], 0.7f);
}

TEST(NumericUtils, DecibelsAndAngles)
{
    // Powers below the floor give -75 dB: 1e-9 would be -90 dB. Zero, negative and NaN inputs end
    // at the same floor, while values above 1 are not capped.
    const std::pair<float, float> toDb[] = {
        {1.0f, 0.0f}, {1e-9f, -75.0f}, {0.0f, -75.0f}, {100.0f, 20.0f}, {-1.0f, -75.0f}, {kNan, -75.0f}};
    for (const auto& c : toDb)
        EXPECT_FLOAT_EQ(powerToDb(c.first), c.second) << c.first;
    EXPECT_FLOAT_EQ(dbToPower(-10.0f), 0.1f);
    EXPECT_FLOAT_EQ(dbToPower(0.0f), 1.0f);
    EXPECT_EQ(degToRad(180.0f), static_cast<float>(M_PI));
    EXPECT_EQ(degToRad(90.0f), static_cast<float>(M_PI / 2));
}

TEST(NumericUtils, MinMaxAndNanTests)
{
    EXPECT_EQ(maxInt(3, -4), 3);
    EXPECT_EQ(minInt(3, -4), -4);
    EXPECT_EQ(maxFloat(1.0f, 2.0f), 2.0f);
    // The result depends on the argument order: a NaN in first place loses to the number, but a
    // NaN in second place is returned. A comparison such as a > b ? a : b behaves this way, since
    // comparing with NaN is false.
    EXPECT_EQ(maxFloat(kNan, 2.0f), 2.0f);
    EXPECT_TRUE(std::isnan(maxFloat(2.0f, kNan)));

    struct Case {
        float x;
        bool nan;
        bool nanOrInf;
    };
    // The largest float and the smallest denormal sit at the edges of the finite range and must
    // not be taken for infinity or NaN.
    const Case cases[] = {{0.0f, false, false},       {1.0f, false, false},  {kNan, true, true},
                          {-kNan, true, true},        {kInf, false, true},   {-kInf, false, true},
                          {std::numeric_limits<float>::max(), false, false},
                          {std::numeric_limits<float>::denorm_min(), false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(isNan(c.x), c.nan) << c.x;
        EXPECT_EQ(isNanOrInf(c.x), c.nanOrInf) << c.x;
    }
}

TEST(ErrorRaiser, ThrowsPrefixAndFormattedMessage)
{
    try {
        raiseError("vexal, Params", "Cannot open conf file: %s", "my.conf");
        FAIL() << "raiseError returned";
    } catch (const char* text) {
        EXPECT_STREQ(text, "vexal, Params: Cannot open conf file: my.conf");
    }
}

// The 13 characters of the prefix count towards the limit, so 986 of the 3000 x characters survive
// in the 999 kept.
TEST(ErrorRaiser, LongMessageIsCutToTheBuffer)
{
    const std::string longText(3000, 'x');
    // Keeps the thrown pointer beyond its handler to show that it refers to storage that outlives
    // the throw. Code that needs the text later has to copy it before another raise.
    const char* first = nullptr;
    try {
        raiseError("vexal, Test", "%s", longText.c_str());
    } catch (char* text) {
        first = text;
        EXPECT_EQ(std::strlen(text), 999u);
        EXPECT_EQ(std::string(text, 13), "vexal, Test: ");
    }
    ASSERT_NE(first, nullptr);
    // one buffer: the next raise overwrites the text
    try {
        raiseError("vexal, Other", "%d", 42);
    } catch (const char* text) {
        EXPECT_EQ(text, first);
        EXPECT_STREQ(first, "vexal, Other: 42");
    }
}
