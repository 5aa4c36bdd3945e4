/*
 * Checks the integer maths helpers two ways: picked inputs with exact expected values, and sweeps
 * or random inputs held against double-precision references within a tolerance. The transform
 * tests take a floating-point DFT of an interleaved complex buffer, then reorder and transform
 * that buffer in place, so the reference has to be taken first. Random inputs come from generators
 * with fixed seeds.
 */
#include "TestRecording.h"

#include "vexal/agc/FixedMath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

using namespace vexal::agc;

namespace {

TEST(FixedMath, NormalisationCounts)
{
    // norm is the left shift that brings x up against the sign bit without overflow: 65536 is 2^16
    // and 14 more places reach 2^30, while -65536 can take 15 and land on -2^31. Zero has no such
    // shift and is expected to give 0.
    const struct {
        int32_t x;
        int norm;
    } cases32[] = {{0, 0}, {-1, 31}, {1, 30}, {2, 29}, {-2, 30}, {0x7FFFFFFF, 0}, {INT32_MIN, 0},
                   {0x40000000, 0}, {0x3FFFFFFF, 1}, {65536, 14}, {-65536, 15}};
    for (const auto& c : cases32)
        EXPECT_EQ(normInt32(c.x), c.norm) << c.x;
    const struct {
        int16_t x;
        int norm;
    } cases16[] = {{0, 0}, {1, 14}, {-1, 15}, {32767, 0}, {-32768, 0}, {256, 6}, {-257, 6}, {16384, 0}};
    for (const auto& c : cases16)
        EXPECT_EQ(normInt16(c.x), c.norm) << c.x;
    EXPECT_EQ(bitLength(256), 9);
    EXPECT_EQ(bitLength(255), 8);
    EXPECT_EQ(bitLength(0), 0);
    EXPECT_EQ(leadingZeros(0), 32);
    EXPECT_EQ(leadingZeros(1), 31);
}

// The five-term series is least accurate at the bottom of its range (2^30
// sits there: 0.07 % high, bit-exact 32792); everywhere within 0.1 % + 1.
TEST(FixedMath, SquareRootTableAndAccuracy)
{
    EXPECT_EQ(sqrtInt32(0), 0);
    const struct {
        int32_t x, root;
    } exact[] = {{1, 1}, {4, 2}, {16384, 128}, {1000000, 1000}, {1 << 30, 32792}};
    for (const auto& c : exact)
        EXPECT_EQ(sqrtInt32(c.x), c.root) << c.x;
    testsupport::SeededNoise rng(3);
    // The bit width is drawn first, so small values turn up about as often as large ones; drawing
    // x directly would nearly always give numbers near the top of the range.
    for (int i = 0; i < 20000; ++i) {
        const int bits = 1 + static_cast<int>(rng.uniform() * 31);
        const int32_t x = static_cast<int32_t>(rng.next() & ((bits >= 31 ? 0x7FFFFFFFu : (1u << bits) - 1)));
        const double ref = std::sqrt(static_cast<double>(x));
        ASSERT_LE(std::fabs(sqrtInt32(x) - ref), 1.0 + 1e-3 * ref) << x;
    }
}

TEST(FixedMath, ExponentialsMatchTheirAnchorsAndDoubleReferences)
{
    // Inputs count in steps of 1/2048 and results in steps of 1/65536, so exp(0) is 65536. The
    // entries at 21291 and -21291 pin the two ends, where the result becomes the largest int32 or
    // 0.
    const struct {
        int16_t x;
        int32_t q16;
    } anchors[] = {{0, 65536}, {21291, 0x7FFFFFFF}, {-21291, 0}, {-180, 60004},
                   {-190, 59720}, {-720, 46076},     {-760, 45196}};
    for (const auto& a : anchors)
        EXPECT_EQ(fixedExp(a.x), a.q16) << a.x;
    EXPECT_EQ(pow2Fixed(0), 65536);
    EXPECT_EQ(pow2Fixed(2048), 131072);
    EXPECT_EQ(pow2Fixed(-2048), 32768);
    // 2^15 times 65536 is 2^31, one more than int32 holds, so the result saturates.
    EXPECT_EQ(pow2Fixed(15 * 2048), 0x7FFFFFFF);
    EXPECT_EQ(pow2Fixed(-15 * 2048 - 1), 0);
    // Four-term series for the fraction: within 0.1 % and the last bit.
    for (int y = -20000; y <= 28000; y += 37) {
        const double ref = 65536.0 * std::pow(2.0, y / 2048.0);
        // Below 1000 one output unit is already more than 0.1 % of the value, so a relative bound
        // would say little.
        if (ref < 1000.0)
            continue;
        ASSERT_NEAR(pow2Fixed(static_cast<int16_t>(y)), ref, 1e-3 * ref + 1) << y;
    }
    for (int x = -15000; x <= 15000; x += 41) {
        const double ref = 65536.0 * std::exp(x / 2048.0);
        if (ref < 1000.0)
            continue;
        ASSERT_NEAR(fixedExp(static_cast<int16_t>(x)), ref, 1.5e-3 * ref + 1) << x;
    }
}

TEST(FixedMath, SineTableEntries)
{
    // One period spans 1024 entries with amplitude 32767, truncated: entry 128 is 45 degrees,
    // 32767 * 0.70711 = 23169.8, expected as 23169.
    const int16_t* s = fixedSineTable();
    const struct {
        int k;
        int16_t v;
    } entries[] = {{0, 0}, {1, 201}, {2, 402}, {3, 603}, {128, 23169}, {256, 32767},
                   {512, 0}, {768, -32767}, {1023, -201}};
    for (const auto& e : entries)
        EXPECT_EQ(s[e.k], e.v) << e.k;
}

TEST(FixedMath, SaturationMaximaAndEnergy)
{
    EXPECT_EQ(addSatInt16(32000, 1000), 32767);
    EXPECT_EQ(addSatInt16(-32000, -1000), -32768);
    EXPECT_EQ(addSatInt16(100, -300), -200);
    // The magnitude of -32768 does not fit in int16, so it is reported as 32767.
    const int16_t withMin[] = {5, -32768, 7};
    EXPECT_EQ(maxAbsInt16(withMin, 3), 32767);
    const int16_t mixed[] = {-9, 4, -2};
    EXPECT_EQ(maxAbsInt16(mixed, 3), 9);
    EXPECT_EQ(maxInt16(mixed, 3), 4);
    // A maximum that started from 0 instead of the first element would return 0 here.
    EXPECT_EQ(maxInt16(mixed, 1), -9);

    std::vector<int16_t> zeros(256, 0);
    // Starts at -1 so that the check below shows the call really wrote 0.
    int shift = -1;
    EXPECT_EQ(energyInt16(zeros.data(), 256, &shift), 0);
    EXPECT_EQ(shift, 0);
    // Full scale: 32767^2 has one redundant sign bit and 256 needs 9, so the
    // squares are scaled down by 8 and the sum just fits.
    std::vector<int16_t> loud(256, 32767);
    EXPECT_EQ(energyInt16(loud.data(), 256, &shift), 256 * ((32767 * 32767) >> 8));
    EXPECT_EQ(shift, 8);
    const int16_t small[] = {3, -4};
    EXPECT_EQ(energyInt16(small, 2, &shift), 25);
    EXPECT_EQ(shift, 0);
}

// Double-precision DFT of x (complex, interleaved) divided by n.
std::vector<double> referenceDft(const std::vector<int16_t>& x, int n, bool inverse)
{
    std::vector<double> out(2 * static_cast<size_t>(n));
    const double sign = inverse ? 1.0 : -1.0;
    for (int k = 0; k < n; ++k) {
        double re = 0, im = 0;
        for (int t = 0; t < n; ++t) {
            const double a = sign * 2.0 * M_PI * k * t / n;
            re += x[2 * t] * std::cos(a) - x[2 * t + 1] * std::sin(a);
            im += x[2 * t] * std::sin(a) + x[2 * t + 1] * std::cos(a);
        }
        // The sums are kept undivided: the forward test divides by n when comparing, the inverse
        // test scales the integer output up instead.
        out[2 * k] = re;
        out[2 * k + 1] = im;
    }
    return out;
}

TEST(FixedMath, ForwardTransformMatchesTheScaledDft)
{
    testsupport::SeededNoise rng(9);
    for (int stages : {7, 8}) {
        const int n = 1 << stages;
        for (int mode : {0, 1}) {
            std::vector<int16_t> x(2 * static_cast<size_t>(n));
            for (int16_t& v : x)
                v = static_cast<int16_t>(static_cast<int>(rng.next() % 32768) - 16384);
            const std::vector<double> ref = referenceDft(x, n, false);
            bitReverseInt16(x.data(), stages);
            ASSERT_EQ(fftInt16(x.data(), stages, mode), 0);
            // Each of the stages rounds (mode 1) or truncates (mode 0) once.
            const double tolerance = mode == 1 ? 0.5 * stages + 1 : stages + 1;
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(x[i], ref[i] / n, tolerance) << "stages " << stages << " mode " << mode << " at " << i;
        }
    }
}

TEST(FixedMath, InverseTransformReportsItsScaling)
{
    testsupport::SeededNoise rng(10);
    const int stages = 8, n = 256;
    for (int mode : {0, 1}) {
        std::vector<int16_t> x(2 * n);
        for (int16_t& v : x)
            v = static_cast<int16_t>(static_cast<int>(rng.next() % 2000) - 1000);
        const std::vector<double> ref = referenceDft(x, n, true);
        bitReverseInt16(x.data(), stages);
        const int shift = ifftInt16(x.data(), stages, mode);
        EXPECT_GT(shift, 0);
        // Multiplying by 2^shift brings the output back to the size of the undivided sum. A shift
        // of 5 would mean a factor of 32, and mode 1 would then allow 9 * 32 = 288.
        const double scale = std::ldexp(1.0, shift);
        // Mode 0 truncates, and its bias adds up coherently in the DC bin.
        const double tolerance = mode == 1 ? (stages + 1) * scale : static_cast<double>(n);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(x[i] * scale, ref[i], tolerance) << "mode " << mode << " at " << i;
    }
}

TEST(FixedMath, TransformsRefuseMoreThan1024Points)
{
    // Eleven stages mean 2048 complex points, hence 4096 values. Both calls must refuse before
    // touching the buffer.
    std::vector<int16_t> x(4096, 5);
    const std::vector<int16_t> before = x;
    EXPECT_EQ(fftInt16(x.data(), 11, 1), -1);
    EXPECT_EQ(ifftInt16(x.data(), 11, 1), -1);
    EXPECT_EQ(x, before);
}

TEST(FixedMath, BitReversalPermutesIndexes)
{
    std::vector<int16_t> x(16);
    for (int k = 0; k < 8; ++k) {
        // Indexes have three bits: 1 is 001, which reverses to 100, or 4. The imaginary part
        // carries the negated index to show that both halves of a pair move together.
        x[2 * k] = static_cast<int16_t>(k);
        x[2 * k + 1] = static_cast<int16_t>(-k);
    }
    bitReverseInt16(x.data(), 3);
    const int expected[] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(x[2 * k], expected[k]);
        EXPECT_EQ(x[2 * k + 1], -expected[k]);
    }
}

}  // namespace
