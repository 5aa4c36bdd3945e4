/*
 * Tests the PPFBank analyzer and synthesizer against figures worked out independently of them.
 * Helpers read the prototype taps straight from the shared tables, measure their frequency
 * response, and send noise through an analyzer and synthesizer pair to get its gain and residual.
 * The tests cover the taps, the spectrum against a directly summed transform, the round trip,
 * saved state, the two call forms and the refusal of bad arguments. Analyzer and synthesizer
 * objects carry history from block to block, so two objects under comparison must see the same
 * blocks in the same order.
 */
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/FFT_fft160.h"
#include "vexal/transform/FFT_radix4.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/transform/PPFBankPrototypes.h"
#include "vexal/transform/PPFBankSynthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using vexal::Complex;
using vexal::ComplexMatrix;
using vexal::ComplexVector;
using vexal::Matrix;
using vexal::Vector;
using namespace vexal::transform;

namespace {

using cd = std::complex<double>;

// The window types share one tap array, and the layout row gives the index where a type's taps
// begin. The type is used as an index without a check, so it must be a valid row, here 0 to 6.
const float* taps(int type)
{
    return kPPFBankPrototypes + kPPFWindowLayouts[type].offset;
}

// A prototype spans a whole number of hops: type 2 has hop 320 and 1280 taps, hence 4 blocks.
int tapCount(int type)
{
    return kPPFWindowLayouts[type].hop * kPPFWindowLayouts[type].blocks;
}

// |H(w)| / H(0) in dB, H the prototype's DTFT, w in units of the bin spacing pi / N.
double responseDb(int type, double offsetBins)
{
    const float* h = taps(type);
    const int n = tapCount(type);
    const double w = offsetBins * M_PI / kPPFWindowLayouts[type].hop;
    cd sum = 0;
    double dc = 0;
    for (int i = 0; i < n; ++i) {
        sum += static_cast<double>(h[i]) * std::polar(1.0, -w * i);
        dc += h[i];
    }
    return 20 * std::log10(std::abs(sum) / dc);
}

// Highest response from 2 bins up to fs/2 relative to DC, in dB, on a grid
// of 65536 points (tens of points per bin).
double stopBandDb(int type)
{
    const int nfft = 65536;
    const float* h = taps(type);
    const int n = tapCount(type);
    // Only the first n entries are set. The rest must be zero for the long transform to sample the
    // prototype's spectrum on a fine grid, so this relies on a new Vector being cleared.
    Vector x(nfft);
    double dc = 0;
    for (int i = 0; i < n; ++i) {
        x.set(i, h[i]);
        dc += h[i];
    }
    ComplexVector fx(nfft / 2 + 1);
    FFT_radix4 fft(nfft);
    fft.realForward(&x, &fx);
    // One bin covers nfft / (2 * hop) grid points. For hop 160 that is 204.8, so startBin is 409.6
    // and ceil begins the search at point 410, just above the two-bin mark.
    const double startBin = 2.0 * nfft / (2.0 * kPPFWindowLayouts[type].hop);
    double worst = 0;
    for (int k = static_cast<int>(std::ceil(startBin)); k <= nfft / 2; ++k) {
        worst = std::max(worst, static_cast<double>(fx.abs(k)));
    }
    return 20 * std::log10(worst / dc);
}

struct PrototypeCase {
    int type;
    int peak;
    int peak2;  // second index of an equal peak, or -1
    double peakValue, first, last, sum, sumSquares, at05, at1, stopBelow;
};

// Values as printed: taps to 4 decimals, sums to 2, responses to 0.1 dB.
const PrototypeCase kPrototypes[] = {
    {0, 208, -1, 1.0276, 0.1098, -0.0191, 227.66, 200.62, -1.8, -21.9, -36.0},
    {1, 358, -1, 0.9136, -0.0110, 0.0137, 229.69, 176.61, -2.4, -33.0, -50.0},
    {2, 639, 640, 0.9157, -0.0843, -0.0843, 447.91, 320.00, -2.9, -19.8, -33.9},
    {3, 418, -1, 1.0099, 0.1079, -0.0186, 447.36, 387.43, -1.8, -21.9, -36.0},
    {4, 734, -1, 0.9595, -0.0192, 0.0173, 452.06, 379.03, -1.6, -30.5, -47.9},
    {5, 660, -1, 1.0579, 0.0911, -0.0038, 664.42, 649.47, -0.5, -21.5, -39.0},
    {6, 835, -1, 1.0099, 0.1079, -0.0185, 894.79, 775.08, -1.8, -21.9, -35.9},
};

std::vector<float> whiteNoise(int count, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(0.0f, 0.1f);
    std::vector<float> v(count);
    for (float& f : v) {
        f = dist(gen);
    }
    return v;
}

// gain is the scale that best fits the output to the delayed input, and residualDb is the energy
// left after that fit, relative to the scaled input. A pure gain error therefore does not show in
// residualDb.
struct RoundTrip {
    double gain;
    double residualDb;
};

// Analysis then synthesis of white noise; the output is compared with the
// input delayed by the synthesizer's delay (least-squares gain).
RoundTrip roundTrip(int type, int blocks)
{
    PPFBankAnalyzer ana(1, static_cast<PPFWindowType>(type));
    PPFBankSynthesizer syn(1, static_cast<PPFWindowType>(type));
    const int n = ana.blockSize();
    const int d = syn.delay();
    const std::vector<float> x = whiteNoise(n * blocks, 1000 + type);
    std::vector<float> y(x.size());
    ComplexMatrix bins(1, n);
    for (int b = 0; b < blocks; ++b) {
        ana.analyze(x.data() + b * n, &bins);
        syn.synthesize(&bins, y.data() + b * n);
    }
    // The skip also keeps x[t - d] in range, as the longest delay tested is 3 hops. blocks must
    // exceed 8, or both sums stay zero and the gain becomes 0 / 0; with 60 blocks, 52 are
    // measured.
    const int skip = 8 * n;  // past the start-up transient
    double xy = 0, xx = 0;
    for (size_t t = skip; t < y.size(); ++t) {
        xy += static_cast<double>(y[t]) * x[t - d];
        xx += static_cast<double>(x[t - d]) * x[t - d];
    }
    // This ratio minimises the sum of (y - g * x)^2, so the loop below measures only what no
    // scaling can explain.
    const double g = xy / xx;
    double err = 0;
    for (size_t t = skip; t < y.size(); ++t) {
        const double e = y[t] - g * x[t - d];
        err += e * e;
    }
    return RoundTrip{g, 10 * std::log10(err / (g * g * xx))};
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. Only a thrown
// const char* is turned into text; an exception of another type leaves this function and fails the
// test.
std::string caught(void (*make)())
{
    try {
        make();
    } catch (const char* text) {
        return text;
    }
    return "(nothing raised)";
}

}  // namespace

// The tolerances follow from the printed precision: a value rounded to 4 decimals can be off by
// 5e-5, so 6e-5 is allowed, and likewise 0.006 for 2 decimals and 0.051 for 0.1 dB.
TEST(PPFBankPrototypes, TapsHaveTheStatedProperties)
{
    for (const PrototypeCase& c : kPrototypes) {
        SCOPED_TRACE("window type " + std::to_string(c.type));
        const float* h = taps(c.type);
        const int n = tapCount(c.type);
        // max_element returns the first of equal maxima, so a prototype with twin peaks has two
        // acceptable indices; the branch below then demands that both taps be exactly equal.
        const int peak = static_cast<int>(std::max_element(h, h + n) - h);
        if (c.peak2 < 0) {
            EXPECT_EQ(peak, c.peak);
        } else {
            EXPECT_TRUE(peak == c.peak || peak == c.peak2) << peak;
            EXPECT_EQ(h[c.peak], h[c.peak2]);
        }
        EXPECT_NEAR(h[c.peak], c.peakValue, 6e-5);
        EXPECT_NEAR(h[0], c.first, 6e-5);
        EXPECT_NEAR(h[n - 1], c.last, 6e-5);
        double sum = 0, squares = 0;
        for (int i = 0; i < n; ++i) {
            sum += h[i];
            squares += static_cast<double>(h[i]) * h[i];
        }
        EXPECT_NEAR(sum, c.sum, 0.006);
        EXPECT_NEAR(squares, c.sumSquares, 0.006);
        EXPECT_NEAR(responseDb(c.type, 0.5), c.at05, 0.051);
        EXPECT_NEAR(responseDb(c.type, 1.0), c.at1, 0.051);
        EXPECT_LT(stopBandDb(c.type), c.stopBelow);
    }
}

TEST(PPFBankPrototypes, ShapesOfTheTypes)
{
    // type 2: linear phase, its only sign changes 1.5 N from the centre
    const float* h2 = taps(2);
    for (int i = 0; i < 1280; ++i) {
        ASSERT_EQ(h2[i], h2[1279 - i]) << i;
    }
    std::vector<int> changes;
    for (int i = 1; i < 1280; ++i) {
        // Records the first tap with the new sign, counting zero as positive. The centre is at
        // 639.5, so the crossing between taps 159 and 160 lies 480 = 1.5 * 320 taps away, and
        // symmetry puts the other between 1119 and 1120.
        if ((h2[i - 1] < 0) != (h2[i] < 0)) {
            changes.push_back(i);
        }
    }
    EXPECT_EQ(changes, (std::vector<int>{160, 1120}));

    // types 3 and 6: type 0 on a finer time grid
    const float* h0 = taps(0);
    const struct {
        int type, step;
    } fine[] = {{3, 2}, {6, 4}};
    for (const auto& f : fine) {
        const float* h = taps(f.type);
        for (int m = 0; m < 960; ++m) {
            // Tap m of type 0 is matched with tap 2m of type 3 and tap 4m of type 6. For m = 0
            // this gives 0.9828 * 0.1098 = 0.1079, the first tap listed for both in kPrototypes.
            const double want = 0.9828 * h0[m];
            ASSERT_NEAR(h[f.step * m], want, 2e-5 * std::fabs(want) + 1e-9) << f.type << " tap " << m;
        }
    }

    // the other types are asymmetric
    for (int type : {0, 1, 3, 4, 5, 6}) {
        const float* h = taps(type);
        const int n = tapCount(type);
        EXPECT_NE(h[0], h[n - 1]) << type;
    }
}

// The delay is in samples: one hop for types 0, 3, 5 and 6, three hops for types 1, 2 and 4. The
// residual limits range from -29 dB, about 0.0013 of the signal energy, down to -110 dB for type
// 2.
TEST(PPFBank, WhiteNoiseComesBackDelayedScaledAndClean)
{
    const struct {
        int type, hop, delay;
        double gain, residualBelowDb;
    } cases[] = {
        {0, 160, 160, 1.002, -34.0}, {1, 160, 480, 0.996, -29.0}, {2, 320, 960, 1.000, -110.0},
        {3, 320, 320, 0.969, -34.0}, {4, 320, 960, 0.998, -42.0}, {5, 480, 480, 0.953, -35.0},
        {6, 640, 640, 0.971, -34.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("window type " + std::to_string(c.type));
        PPFBankSynthesizer syn(1, static_cast<PPFWindowType>(c.type));
        EXPECT_EQ(syn.blockSize(), c.hop);
        EXPECT_EQ(syn.numBins(), c.hop);
        EXPECT_EQ(syn.delay(), c.delay);
        const RoundTrip r = roundTrip(c.type, 60);
        EXPECT_NEAR(r.gain, c.gain, 0.0015);
        EXPECT_LT(r.residualDb, c.residualBelowDb);
    }
}

// Rebuilds the analyzer's last block from the definition in double precision: pre-emphasis,
// time-reversed window, folding to 2n samples, then a directly summed DFT. The three types cover
// hops 160, 320 and 480.
TEST(PPFBank, AnalysisIsTheWindowedFoldedSpectrumOfThePreEmphasisedInput)
{
    for (int type : {0, 2, 5}) {
        SCOPED_TRACE("window type " + std::to_string(type));
        PPFBankAnalyzer ana(2, static_cast<PPFWindowType>(type));
        const int n = ana.blockSize();
        const int k = kPPFWindowLayouts[type].blocks;
        // Two blocks more than the window spans, so the history is full and has already dropped
        // old samples. For type 0, 8 blocks are fed and the window starts at sample 1280 - 960 =
        // 320.
        const int blocks = k + 2;
        const std::vector<float> x = whiteNoise(2 * n * blocks, 50 + type);
        ComplexMatrix out(2, n);
        for (int b = 0; b < blocks; ++b) {
            ana.analyze(x.data() + 2 * n * b, &out);
        }
        const float* h = taps(type);
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<double> u(n * blocks);
            for (int t = 0; t < n * blocks; ++t) {
                const double prev = t > 0 ? x[2 * (t - 1) + ch] : 0.0;
                u[t] = x[2 * t + ch] - 0.9 * prev;
            }
            const int base = n * blocks - k * n;  // oldest sample in the window
            std::vector<double> y(2 * n, 0.0);
            for (int m = 0; m < k * n; ++m) {
                // The newest sample meets h[0] and the oldest the last tap. Adding samples 2n
                // apart leaves the DFT at the bin frequencies unchanged: for type 0, window
                // positions 0, 320 and 640 all land in y[0].
                y[m % (2 * n)] += u[base + m] * h[k * n - 1 - m];
            }
            for (int bin = 0; bin < n; ++bin) {
                cd want = 0;
                for (int r = 0; r < 2 * n; ++r) {
                    want += y[r] * std::polar(1.0, -2 * M_PI * bin * r / (2 * n));
                }
                if (bin == 0) {
                    // For a real signal the values at DC and fs/2 are both real, so the fs/2 value
                    // is expected as the imaginary part of bin 0. The alternating sum is the DFT
                    // at bin n, which the loop over bins does not reach.
                    double nyq = 0;
                    for (int r = 0; r < 2 * n; ++r) {
                        nyq += (r % 2 ? -1 : 1) * y[r];
                    }
                    want = cd(want.real(), nyq);
                } else if (n == 160 && bin == 80) {
                    want = std::conj(want);  // the fixed core's middle bin
                }
                const Complex got = out.get(ch, bin);
                ASSERT_NEAR(got.re, want.real(), 2e-4) << "channel " << ch << " bin " << bin;
                ASSERT_NEAR(got.im, want.imag(), 2e-4) << "channel " << ch << " bin " << bin;
            }
        }
    }
}

TEST(PPFBank, SavedStateContinuesBitForBit)
{
    for (int type : {0, 4}) {
        SCOPED_TRACE("window type " + std::to_string(type));
        const PPFWindowType wt = static_cast<PPFWindowType>(type);
        PPFBankAnalyzer ana(2, wt), ana2(2, wt);
        PPFBankSynthesizer syn(2, wt), syn2(2, wt);
        const int n = ana.blockSize();
        const std::vector<float> x = whiteNoise(2 * n * 12, 9);
        ComplexMatrix bins(2, n), bins2(2, n);
        std::vector<float> y(2 * n), y2(2 * n);
        for (int b = 0; b < 7; ++b) {
            ana.analyze(x.data() + 2 * n * b, &bins);
            syn.synthesize(&bins, y.data());
        }
        std::stringstream sa, ss;
        ana.save(sa);
        syn.save(ss);
        const size_t expected = sizeof(float) * (2 + kPPFWindowLayouts[type].blocks * 2 * n);
        EXPECT_EQ(sa.str().size(), expected);
        EXPECT_EQ(ss.str().size(), expected);
        ana2.load(sa);
        syn2.load(ss);
        for (int b = 7; b < 12; ++b) {
            ana.analyze(x.data() + 2 * n * b, &bins);
            ana2.analyze(x.data() + 2 * n * b, &bins2);
            for (int c = 0; c < 2; ++c) {
                // The bins are compared before synthesis, which may overwrite them, so a
                // difference here points at the analyzer. memcmp is stricter than ==, since it
                // tells 0.0 from -0.0.
                ASSERT_EQ(0, std::memcmp(bins.data()[c], bins2.data()[c], sizeof(Complex) * n));
            }
            syn.synthesize(&bins, y.data());
            syn2.synthesize(&bins2, y2.data());
            ASSERT_EQ(0, std::memcmp(y.data(), y2.data(), sizeof(float) * y.size())) << "block " << b;
        }
    }
}

// The size is a literal, 2 + 6 * 2 * 160, so unlike the computed size in the test above it does
// not move along with the layout table.
TEST(PPFBank, SaveOfTwoChannelType0AnalyzerHolds1922Floats)
{
    PPFBankAnalyzer ana(2, 160);
    std::stringstream s;
    ana.save(s);
    EXPECT_EQ(s.str().size(), 1922 * sizeof(float));
}

TEST(PPFBank, ZeroInputGivesZeroSubbandsAndKeepsStatesZero)
{
    for (int type = 0; type < kPPFWindowTypes; ++type) {
        PPFBankAnalyzer ana(3, static_cast<PPFWindowType>(type));
        const int n = ana.blockSize();
        Matrix in(3, n);
        ComplexMatrix out(3, n);
        // Filled with ones so that an entry the analyzer leaves unwritten is caught. The input is
        // not set at all and relies on a new Matrix being zero.
        out.fill(Complex{1.0f, 1.0f});
        for (int b = 0; b < 3; ++b) {
            ana.analyze(&in, &out);
            for (int c = 0; c < 3; ++c) {
                for (int k = 0; k < n; ++k) {
                    ASSERT_EQ(out.get(c, k).re, 0.0f) << type;
                    ASSERT_EQ(out.get(c, k).im, 0.0f) << type;
                }
            }
        }
        std::stringstream s;
        ana.save(s);
        const std::string raw = s.str();
        EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](char ch) { return ch == 0; })) << type;
    }
}

TEST(PPFBank, InterleavedFormsMatchTheMatrixForms)
{
    PPFBankAnalyzer a1(3, 320), a2(3, 320);
    PPFBankSynthesizer s1(3, 320), s2(3, 320);
    const std::vector<float> x = whiteNoise(3 * 320 * 4, 5);
    Matrix in(3, 320), out(3, 320);
    ComplexMatrix b1(3, 320), b2(3, 320);
    std::vector<float> y(3 * 320);
    for (int blk = 0; blk < 4; ++blk) {
        const float* block = x.data() + 3 * 320 * blk;
        in.fromInterleaved(block);
        a1.analyze(&in, &b1);
        a2.analyze(block, &b2);
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(0, std::memcmp(b1.data()[c], b2.data()[c], sizeof(Complex) * 320));
        }
        s1.synthesize(&b1, &out);
        s2.synthesize(&b2, y.data());
        for (int t = 0; t < 320; ++t) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(out.get(c, t), y[c + 3 * t]);
            }
        }
    }
}

TEST(PPFBank, SynthesisOverwritesItsInputOnlyWithThe160Hop)
{
    const struct {
        int blocksize;
        bool changed;
    } cases[] = {{160, true}, {320, false}};
    for (const auto& c : cases) {
        PPFBankSynthesizer syn(1, c.blocksize);
        ComplexMatrix bins(1, c.blocksize), copy(1, c.blocksize);
        for (int k = 0; k < c.blocksize; ++k) {
            bins.set(0, k, 0.01f * k, -0.02f * k);
        }
        copy.copy(&bins);
        Matrix out(1, c.blocksize);
        syn.synthesize(&bins, &out);
        const bool same = std::memcmp(bins.data()[0], copy.data()[0], sizeof(Complex) * c.blocksize) == 0;
        EXPECT_EQ(!same, c.changed) << c.blocksize;
        if (c.changed) {
            // the row now holds the inverse transform of the bins
            Vector time(320);
            // 160 complex bins take the same room as 320 real samples, so the row can be read as
            // time samples. The forward transform must return the original bins with no scaling,
            // up to rounding.
            std::memcpy(time.data(), bins.data()[0], sizeof(float) * 320);
            ComplexVector again(160);
            FFT_fft160 fft;
            fft.realForward(&time, &again);
            for (int k = 0; k < 160; ++k) {
                EXPECT_NEAR(again.get(k).re, copy.get(0, k).re, 1e-5);
                EXPECT_NEAR(again.get(k).im, copy.get(0, k).im, 1e-5);
            }
        }
    }
}

// The delay reveals which type a block size picks where several share a hop: 160 gives delay 160,
// so type 0 and not type 1, and 320 gives 320, so type 3 and not type 2 or 4. An int argument is a
// block size, while a PPFWindowType argument names the type itself.
TEST(PPFBank, BlockSizeChoosesTheWindowType)
{
    const struct {
        int blocksize, delay;
    } cases[] = {{160, 160}, {320, 320}, {480, 480}, {640, 640}};
    for (const auto& c : cases) {
        PPFBankAnalyzer ana(2, c.blocksize);
        PPFBankSynthesizer syn(2, c.blocksize);
        EXPECT_EQ(ana.numChannels(), 2);
        EXPECT_EQ(ana.blockSize(), c.blocksize);
        EXPECT_EQ(ana.numBins(), c.blocksize);
        EXPECT_EQ(syn.numChannels(), 2);
        EXPECT_EQ(syn.delay(), c.delay);
    }
}

TEST(PPFBank, BadTypesAndSizesAreRaised)
{
    EXPECT_EQ(caught([] { PPFBankAnalyzer(1, 400); }), "vexal, PPFBankAnalyzer: Unsupported block size: 400");
    EXPECT_EQ(caught([] { PPFBankSynthesizer(1, 0); }), "vexal, PPFBankSynthesizer: Unsupported block size: 0");
    EXPECT_EQ(caught([] { PPFBankSynthesizer(1, static_cast<PPFWindowType>(7)); }),
              "vexal, PPFBankSynthesizer: Unknown window type: 7");
    EXPECT_EQ(caught([] { PPFBankAnalyzer(1, static_cast<PPFWindowType>(-1)); }),
              "vexal, PPFBankAnalyzer: Unknown window type: -1");
    // the block size is judged before the channel count
    EXPECT_EQ(caught([] { PPFBankAnalyzer(0, 100); }), "vexal, PPFBankAnalyzer: Unsupported block size: 100");
}

TEST(PPFBank, FrequencyBinMapping)
{
    // Type 0 has 160 bins over 8000 Hz, so 50 Hz each. 75 Hz is 1.5 bins and rounds up to 2, 74.9
    // Hz rounds down to 1, and 8000 Hz would be bin 160 but is held at the last bin, 159.
    PPFBankAnalyzer ana(1, PPF_WINDOW_0);
    EXPECT_EQ(ana.freqToBin(16000, 8000), 159);
    EXPECT_EQ(ana.freqToBin(16000, 75), 2);
    EXPECT_EQ(ana.freqToBin(16000, 74.9f), 1);
    EXPECT_EQ(ana.freqToBin(16000, 0), 0);
    EXPECT_EQ(ana.binToFreq(16000, 1), 50.0f);
    EXPECT_EQ(ana.binToFreq(16000, 159), 7950.0f);
}

// EXPECT_DEATH runs its statement in a child process, so the abort does not end the test run. The
// expected text is a regular expression, hence the escaped parentheses.
TEST(PPFBankDeathTest, ShapesAndRangesAreAsserted)
{
    EXPECT_DEATH(PPFBankAnalyzer(0, PPF_WINDOW_0), "Assertion failed: numchs > 0");
    EXPECT_DEATH(PPFBankSynthesizer(0, 320), "Assertion failed: numchs > 0");
    // by window type the channel count is checked before the type
    EXPECT_DEATH(PPFBankAnalyzer(0, static_cast<PPFWindowType>(7)), "Assertion failed: numchs > 0");
    EXPECT_DEATH(
        {
            PPFBankAnalyzer a(1, 160);
            a.freqToBin(16000, 8001);
        },
        "Assertion failed: f >= 0.0 && f <= fs / 2.0");
    EXPECT_DEATH(
        {
            PPFBankAnalyzer a(1, 160);
            a.binToFreq(16000, 160);
        },
        "Assertion failed: fi >= 0 && fi < numBins\\(\\)");
    EXPECT_DEATH(
        {
            PPFBankAnalyzer a(2, 160);
            Matrix in(1, 160);
            ComplexMatrix out(2, 160);
            a.analyze(&in, &out);
        },
        "Assertion failed: input->numRows\\(\\) == numChannels\\(\\) && input->numColumns\\(\\) == blockSize\\(\\)");
    EXPECT_DEATH(
        {
            PPFBankSynthesizer s(2, 160);
            ComplexMatrix in(2, 160);
            Matrix out(2, 320);
            s.synthesize(&in, &out);
        },
        "Assertion failed: output->numRows\\(\\) == numChannels\\(\\) && output->numColumns\\(\\) == blockSize\\(\\)");
}
