/*
 * Checks the two short-time Fourier transforms against a direct sum in double precision. Test
 * signals come from noise(), are cut into hops and passed to analyze() one hop per call, and
 * frameBin() computes the expected bin from the whole signal. A transform keeps earlier samples
 * between calls, so calls must follow the signal's order and the first frames contain zeros where
 * no signal exists yet. Further tests cover the scaling of the window, the interleaved input form,
 * the mapping between bins and frequencies, and the assertions on sizes.
 */
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/Matrix.h"
#include "vexal/transform/MultiSTFT.h"
#include "vexal/transform/STFT160.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

using vexal::Complex;
using vexal::ComplexMatrix;
using vexal::Matrix;
using vexal::transform::MultiSTFT;
using vexal::transform::STFT160;

namespace {

using cd = std::complex<double>;

// The fixed seed makes a run repeatable, and different seeds per channel let a mix-up of channels
// show.
std::vector<float> noise(int count, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(count);
    for (float& f : v) {
        f = dist(gen);
    }
    return v;
}

// Periodic form: it divides by n, not n - 1, so the value is 0 at i = 0, the peak of 1 sits at n /
// 2, and two copies shifted by n / 2 add up to 1.
double hann(int i, int n)
{
    return (1 - std::cos(2 * M_PI * i / n)) / 2;
}

// Spectrum bin of the windowed frame ending at sample `end` (exclusive) of one
// channel; samples before the start of the signal are zero.
cd frameBin(const std::vector<float>& x, int end, int fftsize, const std::vector<double>& w, int bin)
{
    cd sum = 0;
    for (int i = 0; i < fftsize; ++i) {
        // For end = 128 and fftsize = 512, t runs from -384 to 127, so the first 384 products are
        // zero. The phase below counts from the start of the frame, not of the signal.
        const int t = end - fftsize + i;
        const double v = t >= 0 ? x[t] : 0.0;
        sum += v * w[i] * std::polar(1.0, -2 * M_PI * static_cast<double>(bin) * i / fftsize);
    }
    return sum;
}

}  // namespace

TEST(MultiStft, SpectraOfWindowedFramesForSeveralHops)
{
    // Covers overlaps of a quarter, a half and a full frame per hop, and a hop of 100 that does
    // not divide the frame of 256.
    const struct {
        int hop, fftsize;
    } cases[] = {{128, 512}, {256, 512}, {64, 64}, {100, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hop) + "/" + std::to_string(c.fftsize));
        const int chans = 2;
        MultiSTFT stft(chans, c.hop, c.fftsize);
        EXPECT_EQ(stft.numChannels(), chans);
        EXPECT_EQ(stft.blockSize(), c.hop);
        EXPECT_EQ(stft.stftShift(), c.hop);
        EXPECT_EQ(stft.fftSize(), c.fftsize);
        EXPECT_EQ(stft.numBins(), c.fftsize / 2 + 1);
        std::vector<double> w(c.fftsize);
        for (int i = 0; i < c.fftsize; ++i) {
            // The factor 2 * hop / fftsize makes the squares of overlapping windows add up to 1
            // when the hop divides the frame at least twice. For 128 and 512 it is 0.5, and four
            // shifted Hann values add up to 2.
            w[i] = std::sqrt(hann(i, c.fftsize) * 2 * c.hop / c.fftsize);
        }
        // Two calls more than the whole hops in a frame, so the last frame holds signal only: for
        // 100 and 256 there are 4 calls, ending at sample 400.
        const int calls = c.fftsize / c.hop + 2;
        std::vector<std::vector<float>> x = {noise(calls * c.hop, 1), noise(calls * c.hop, 2)};
        Matrix in(chans, c.hop);
        ComplexMatrix out(chans, stft.numBins());
        for (int call = 0; call < calls; ++call) {
            for (int ch = 0; ch < chans; ++ch) {
                for (int t = 0; t < c.hop; ++t) {
                    in.set(ch, t, x[ch][call * c.hop + t]);
                }
            }
            // Must run even on calls whose spectra are not compared, because it builds up the
            // history for the last one.
            stft.analyze(&in, &out);
            if (call != 0 && call != calls - 1) {
                continue;  // the zero start and a full frame
            }
            for (int ch = 0; ch < chans; ++ch) {
                for (int k = 0; k < stft.numBins(); ++k) {
                    const cd want = frameBin(x[ch], (call + 1) * c.hop, c.fftsize, w, k);
                    ASSERT_NEAR(out.get(ch, k).re, want.real(), 2e-4) << "call " << call << " bin " << k;
                    ASSERT_NEAR(out.get(ch, k).im, want.imag(), 2e-4) << "call " << call << " bin " << k;
                }
            }
        }
    }
}

TEST(MultiStft, ConstantInputGivesTheWindowSum)
{
    MultiSTFT stft(1, 256, 512);
    EXPECT_EQ(stft.numBins(), 257);
    Matrix in(1, 256);
    in.fill(1.0f);
    ComplexMatrix out(1, 257);
    stft.analyze(&in, &out);
    // The second block of 256 fills the frame of 512; after the first, half of it was still zero.
    stft.analyze(&in, &out);
    EXPECT_NEAR(out.get(0, 0).re, 325.948, 2e-3);  // cot(pi / 1024)
    EXPECT_EQ(out.get(0, 0).im, 0.0f);
    // With alternating signs the window sums to -tan(pi / 1024), about -0.0031.
    EXPECT_NEAR(out.get(0, 256).re, -0.003, 2e-3);
    EXPECT_EQ(out.get(0, 256).im, 0.0f);
    // the window's peak sqrt(1 x 2 x 256 / 512) = 1 sits at i = 256
    MultiSTFT peak(1, 256, 512);
    Matrix imp(1, 256);
    peak.analyze(&imp, &out);
    // The newest block fills positions 256 to 511 of the frame, so its first sample meets the
    // window's peak. An impulse there gives (-1)^k in bin k, hence 1 and -1 below.
    imp.set(0, 0, 1.0f);
    peak.analyze(&imp, &out);
    EXPECT_NEAR(out.get(0, 0).re, 1.0, 1e-6);
    EXPECT_NEAR(out.get(0, 1).re, -1.0, 1e-6);
    // with the hop equal to the frame each call sees only its block, windowed by sqrt(2 hann)
    MultiSTFT whole(1, 512, 512);
    Matrix block(1, 512);
    block.set(0, 256, 1.0f);
    whole.analyze(&block, &out);
    EXPECT_NEAR(out.get(0, 0).re, std::sqrt(2.0), 1e-6);
    block.fill(0.0f);
    whole.analyze(&block, &out);
    EXPECT_EQ(out.get(0, 0).re, 0.0f);
}

// Each form needs its own instance, since both keep history. The comparison is bitwise and goes
// row by row.
TEST(MultiStft, InterleavedFormMatchesMatrixForm)
{
    MultiSTFT a(3, 128, 256), b(3, 128, 256);
    const std::vector<float> x = noise(3 * 128 * 3, 4);
    Matrix in(3, 128);
    ComplexMatrix oa(3, 129), ob(3, 129);
    for (int call = 0; call < 3; ++call) {
        const float* block = x.data() + 3 * 128 * call;
        in.fromInterleaved(block);
        a.analyze(&in, &oa);
        b.analyze(block, &ob);
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(0, std::memcmp(oa.data()[c], ob.data()[c], sizeof(Complex) * 129));
        }
    }
}

// Bins are 16000 / 512 = 31.25 Hz apart, so 15.625 Hz is exactly half a bin. save() writes no
// bytes, and load() must accept that empty stream.
TEST(MultiStft, FrequencyBinMappingAndStatelessSave)
{
    MultiSTFT stft(1, 256, 512);
    EXPECT_EQ(stft.freqToBin(16000, 8000), 256);
    EXPECT_EQ(stft.freqToBin(16000, 15.625f), 1);  // half a bin rounds up
    EXPECT_EQ(stft.binToFreq(16000, 256), 8000.0f);
    std::stringstream s;
    stft.save(s);
    EXPECT_TRUE(s.str().empty());
    stft.load(s);
}

// This transform packs 161 distinct bins into 160: entry 0 carries bin 0 in its real part and bin
// 160 in its imaginary part, which works because both are purely real for real input.
TEST(Stft160, PackedSpectraOfSqrtHannFrames)
{
    STFT160 stft(2);
    EXPECT_EQ(stft.numChannels(), 2);
    EXPECT_EQ(stft.blockSize(), 160);
    EXPECT_EQ(stft.stftShift(), 160);
    EXPECT_EQ(stft.fftSize(), 320);
    EXPECT_EQ(stft.numBins(), 160);
    std::vector<double> w(320);
    for (int i = 0; i < 320; ++i) {
        w[i] = std::sqrt(hann(i, 320));
    }
    std::vector<std::vector<float>> x = {noise(480, 7), noise(480, 8)};
    Matrix in(2, 160);
    ComplexMatrix out(2, 160);
    for (int call = 0; call < 3; ++call) {
        for (int ch = 0; ch < 2; ++ch) {
            for (int t = 0; t < 160; ++t) {
                in.set(ch, t, x[ch][call * 160 + t]);
            }
        }
        stft.analyze(&in, &out);
        const int end = (call + 1) * 160;
        for (int ch = 0; ch < 2; ++ch) {
            const cd dc = frameBin(x[ch], end, 320, w, 0);
            const cd nyq = frameBin(x[ch], end, 320, w, 160);
            ASSERT_NEAR(out.get(ch, 0).re, dc.real(), 1e-4);
            ASSERT_NEAR(out.get(ch, 0).im, nyq.real(), 1e-4);
            for (int k = 1; k < 160; ++k) {
                cd want = frameBin(x[ch], end, 320, w, k);
                // Bin 80 comes out conjugated, unlike its neighbours, so the reference is
                // conjugated to match.
                if (k == 80) {
                    want = std::conj(want);
                }
                ASSERT_NEAR(out.get(ch, k).re, want.real(), 1e-4) << call << " " << k;
                ASSERT_NEAR(out.get(ch, k).im, want.imag(), 1e-4) << call << " " << k;
            }
        }
    }
    // At 50 Hz per bin 8000 Hz would be bin 160, which has no entry of its own, so the result is
    // held at 159. 75 Hz is bin 1.5 and rounds up to 2.
    EXPECT_EQ(stft.freqToBin(16000, 8000), 159);
    EXPECT_EQ(stft.freqToBin(16000, 75), 2);
    EXPECT_EQ(stft.binToFreq(16000, 1), 50.0f);
}

TEST(StftDeathTest, SizesAreAsserted)
{
    EXPECT_DEATH(MultiSTFT(1, 256, 500), "Assertion failed: FFTWrapper::isPowOf2\\(fftsize\\)");
    EXPECT_DEATH(MultiSTFT(1, 0, 512), "Assertion failed: stftshift > 0 && stftshift <= fftsize");
    EXPECT_DEATH(MultiSTFT(1, 513, 512), "Assertion failed: stftshift > 0 && stftshift <= fftsize");
    EXPECT_DEATH(MultiSTFT(0, 256, 512), "Assertion failed: numchs > 0");
    EXPECT_DEATH(STFT160(0), "Assertion failed: numchs > 0");
    // The output is one column short: a frame of 256 needs 129 bins.
    EXPECT_DEATH(
        {
            MultiSTFT s(2, 128, 256);
            Matrix in(2, 128);
            ComplexMatrix out(2, 128);
            s.analyze(&in, &out);
        },
        "Assertion failed: out->numRows\\(\\) == numChannels\\(\\) && out->numColumns\\(\\) == numBins\\(\\)");
    // The input must be one hop of 160 samples, not the whole frame of 320.
    EXPECT_DEATH(
        {
            STFT160 s(1);
            Matrix in(1, 320);
            ComplexMatrix out(1, 160);
            s.analyze(&in, &out);
        },
        "Assertion failed: in->numRows\\(\\) == numChannels\\(\\) && in->numColumns\\(\\) == stftShift\\(\\)");
    EXPECT_DEATH(
        {
            MultiSTFT s(1, 256, 512);
            s.binToFreq(16000, 257);
        },
        "Assertion failed: fi >= 0 && fi < numBins\\(\\)");
}
