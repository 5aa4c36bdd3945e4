/*
 * Checks the FFT back ends FFT_radix4, FFT_fft160 and FFT_kissfft, together with FFTWrapper and
 * the Hann windows, against a plain DFT in double precision, round trips and small worked values.
 * Seeded random inputs go through a back end, naiveBin supplies the wanted bins and expectNear
 * compares them within the allowance of tolerance. Two real-spectrum layouts appear: FFT_radix4
 * fills n/2 + 1 bins, while the other two pack n/2 bins with the Nyquist value in the imaginary
 * part of bin 0. The choice between SSE2 and AVX is a setting outside the transform objects, which
 * expectAvxGivesSse2Bits switches between runs of the same case.
 */
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/FFT_fft160.h"
#include "vexal/transform/FFT_kissfft.h"
#include "vexal/transform/FFT_radix4.h"
#include "vexal/transform/FFTWrapper.h"
#include "vexal/transform/VectorPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using vexal::Complex;
using vexal::ComplexVector;
using vexal::Vector;
using vexal::transform::avxAvailable;
using vexal::transform::avxInUse;
using vexal::transform::complexFourierTransform;
using vexal::transform::fft160ComplexInverse;
using vexal::transform::FFT_fft160;
using vexal::transform::FFT_kissfft;
using vexal::transform::FFT_radix4;
using vexal::transform::FFTInterface;
using vexal::transform::FFTWrapper;
using vexal::transform::hannWindow;
using vexal::transform::realFourierTransform;
using vexal::transform::sqrtHannWindow;
using vexal::transform::useAvx;

namespace {

using cd = std::complex<double>;

// Bin k of the plain DFT (negative exponent, unscaled) in double precision.
cd naiveBin(const std::vector<cd>& x, int k)
{
    const int n = static_cast<int>(x.size());
    cd sum = 0;
    for (int t = 0; t < n; ++t) {
        // The product is taken in 64 bits because k and t both reach 65535 at the largest size,
        // and 65535 * 65535 does not fit an int. Reducing it modulo n keeps the angle within one
        // turn, so cos and sin lose no precision on huge arguments.
        const double a = -2.0 * M_PI * static_cast<double>((static_cast<long long>(k) * t) % n) / n;
        sum += x[t] * cd(std::cos(a), std::sin(a));
    }
    return sum;
}

// The callers derive the seed from the size or a fixed number, so a failing case draws the same
// values again on the next run.
std::vector<float> randomReal(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& f : v) {
        f = dist(gen);
    }
    return v;
}

std::vector<cd> asComplex(const std::vector<float>& v)
{
    // Each float becomes the real part of an element whose imaginary part is zero, which lets
    // naiveBin serve real inputs too.
    return std::vector<cd>(v.begin(), v.end());
}

void fill(Vector* v, const std::vector<float>& src)
{
    // The length comes from the Vector, so src must hold at least that many values; its elements
    // are read without a check.
    for (int i = 0; i < v->size(); ++i) {
        v->set(i, src[i]);
    }
}

// Rounding allowance for an n-point single-precision transform of values in [-1, 1].
double tolerance(int n)
{
    // The error grows with the number of stages, log2 n, and with the typical bin size, sqrt n.
    // For n = 1024 this gives 2e-7 * 12 * 32 * 4, about 3.1e-4; the + 2 keeps the allowance above
    // zero at n = 1, where log2 is 0.
    return 2e-7 * (std::log2(static_cast<double>(n)) + 2.0) * std::sqrt(static_cast<double>(n)) * 4.0;
}

// The bins compared against the naive DFT: all of them for small sizes, a
// seeded handful (plus the edges) for the large ones.
std::vector<int> binsToCheck(int count, unsigned seed)
{
    std::vector<int> bins;
    // One naive bin costs n steps, so checking them all grows with the square of the size. A real
    // transform of 1024 points has 513 bins and is still checked in full; one of 2048 points has
    // 1025 and is sampled.
    if (count <= 1024) {
        for (int k = 0; k < count; ++k) {
            bins.push_back(k);
        }
        return bins;
    }
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(0, count - 1);
    // For a real transform of 65536 points count is 32769, so these are bins 0, 1, 8192, 16383,
    // 16384 and 32768, the last being Nyquist. The random draws below may repeat one of them,
    // which only checks it twice.
    bins = {0, 1, count / 4, count / 2 - 1, count / 2, count - 1};
    for (int i = 0; i < 24; ++i) {
        bins.push_back(dist(gen));
    }
    return bins;
}

void expectNear(Complex got, cd want, double tol, const char* what, int n, int k)
{
    // The allowance applies to the real and the imaginary part separately, not to the magnitude of
    // the difference.
    EXPECT_NEAR(got.re, want.real(), tol) << what << " n=" << n << " bin " << k;
    EXPECT_NEAR(got.im, want.imag(), tol) << what << " n=" << n << " bin " << k;
}

std::vector<float> floatsOf(const ComplexVector& v)
{
    // Reads the bins as one run of floats re0, im0, re1, im1 and so on, which relies on Complex
    // being two adjacent floats. The vector must have at least one bin, since element 0 is
    // addressed.
    return std::vector<float>(&v.data()[0].re, &v.data()[0].re + 2 * v.size());
}

std::vector<float> floatsOf(const Vector& v)
{
    return std::vector<float>(v.data(), v.data() + v.size());
}

// A routine's output as floats.
struct PathCase {
    const char* what;
    // Called twice per comparison, so it has to start from the same input each time and return a
    // fresh copy of its output.
    std::function<std::vector<float>()> run;
};

// Each case on the SSE2 build, then on the AVX build, compared byte for byte.
void expectAvxGivesSse2Bits(const std::vector<PathCase>& cases, const std::string& where)
{
    // The setting found on entry is kept here and put back after the last case, so that later
    // tests do not inherit the one used for the comparison.
    const bool before = avxInUse();
    for (const PathCase& c : cases) {
        useAvx(false);
        const std::vector<float> sse2 = c.run();
        useAvx(true);
        const std::vector<float> avx = c.run();
        ASSERT_EQ(sse2.size(), avx.size());
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 are equal as numbers but
        // would fail here.
        EXPECT_EQ(std::memcmp(sse2.data(), avx.data(), sizeof(float) * sse2.size()), 0) << where << ": " << c.what;
    }
    useAvx(before);
}

// Odd and even powers of two are both listed, because radix-4 steps alone cover only powers of
// four such as 4, 16 and 64. Size 1 is left to the complex tests, which have size lists of their
// own.
const int kRadix4Sizes[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};

}  // namespace

TEST(Radix4Fft, RealForwardMatchesNaiveDftInFullLayout)
{
    for (int n : kRadix4Sizes) {
        const std::vector<float> x = randomReal(n, 100 + n);
        Vector xv(n);
        fill(&xv, x);
        // The full layout gives DC and Nyquist a bin each, so 8 real points need 5 bins.
        ComplexVector fx(n / 2 + 1);
        FFT_radix4 fft(n);
        fft.realForward(&xv, &fx);
        const std::vector<cd> xc = asComplex(x);
        for (int k : binsToCheck(n / 2 + 1, n)) {
            expectNear(fx.get(k), naiveBin(xc, k), tolerance(n), "real", n, k);
        }
        // For real input the sine sums at DC and Nyquist vanish, and the transform has to store an
        // exact zero there, not merely a small rounding residue.
        EXPECT_EQ(fx.get(0).im, 0.0f);
        EXPECT_EQ(fx.get(n / 2).im, 0.0f);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(xv.get(i), x[i]) << "input changed, n=" << n;
        }
    }
}

TEST(Radix4Fft, RealInverseReturnsInputAndIgnoresEdgeImaginaryParts)
{
    for (int n : kRadix4Sizes) {
        const std::vector<float> x = randomReal(n, 200 + n);
        Vector xv(n), back(n);
        fill(&xv, x);
        ComplexVector fx(n / 2 + 1);
        FFT_radix4 fft(n);
        fft.realForward(&xv, &fx);
        // junk in the imaginary parts of DC and Nyquist must not matter
        fx.set(0, fx.get(0).re, 123.0f);
        fx.set(n / 2, fx.get(n / 2).re, -55.0f);
        fft.realInverse(&fx, &back);
        double worst = 0;
        for (int i = 0; i < n; ++i) {
            worst = std::max(worst, std::fabs(static_cast<double>(back.get(i)) - x[i]));
        }
        // The values come back without any factor applied here, so realInverse has to include the
        // scaling itself. At n = 1024 the allowed error is 1e-6 * 11 = 1.1e-5.
        EXPECT_LT(worst, 1e-6 * (std::log2(static_cast<double>(n)) + 1)) << "n=" << n;
    }
}

TEST(Radix4Fft, ComplexForwardMatchesNaiveDftAlsoInPlace)
{
    for (int n : {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}) {
        const std::vector<float> re = randomReal(n, 300 + n), im = randomReal(n, 400 + n);
        std::vector<cd> xc(n);
        ComplexVector x(n), fx(n);
        for (int t = 0; t < n; ++t) {
            xc[t] = cd(re[t], im[t]);
            x.set(t, re[t], im[t]);
        }
        FFT_radix4 fft(n);
        // The separate output has to be computed first, because the next call overwrites x. The
        // reference xc was filled from re and im and is not affected.
        fft.complexForward(&x, &fx);
        fft.complexForward(&x, &x);  // output over input
        for (int k : binsToCheck(n, n)) {
            const cd want = naiveBin(xc, k);
            expectNear(fx.get(k), want, tolerance(n), "complex", n, k);
            // Both calls must agree exactly; the naive DFT is only needed to judge one of them.
            EXPECT_EQ(x.get(k).re, fx.get(k).re);
            EXPECT_EQ(x.get(k).im, fx.get(k).im);
        }
    }
}

TEST(Radix4Fft, ComplexInverseUndoesForwardWithoutTouchingItsInput)
{
    for (int n : {1, 2, 8, 64, 512, 4096, 65536}) {
        const std::vector<float> re = randomReal(n, 500 + n), im = randomReal(n, 600 + n);
        ComplexVector x(n), fx(n), back(n);
        for (int t = 0; t < n; ++t) {
            x.set(t, re[t], im[t]);
        }
        FFT_radix4 fft(n);
        fft.complexForward(&x, &fx);
        // A copy of the spectrum taken before the inverse, so that the loop below can tell whether
        // complexInverse used its input as scratch space.
        ComplexVector saved(n);
        saved.copy(&fx);
        fft.complexInverse(&fx, &back);
        double worst = 0;
        for (int t = 0; t < n; ++t) {
            ASSERT_EQ(fx.get(t).re, saved.get(t).re);
            ASSERT_EQ(fx.get(t).im, saved.get(t).im);
            worst = std::max(worst, std::abs(cd(back.get(t).re, back.get(t).im) - cd(re[t], im[t])));
        }
        EXPECT_LT(worst, 1e-6 * (std::log2(static_cast<double>(n)) + 1)) << "n=" << n;
    }
}

TEST(Radix4Fft, WorkedExamples)
{
    FFT_radix4 fft(8);
    Vector x(8);
    fill(&x, {1, 2, 3, 4, 0, 0, 0, 0});
    ComplexVector fx(5);
    fft.realForward(&x, &fx);
    // Bin 2 turns by -j per sample: 1 - 2j - 3 + 4j = -2 + 2j. Bin 0 is the plain sum 10, and bin
    // 4 is the alternating sum 1 - 2 + 3 - 4 = -2.
    const float want[5][2] = {{10, 0}, {-0.4142f, -7.2426f}, {-2, 2}, {2.4142f, -1.2426f}, {-2, 0}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(fx.get(k).re, want[k][0], 1e-4) << k;
        EXPECT_NEAR(fx.get(k).im, want[k][1], 1e-4) << k;
    }
    Vector back(8);
    fft.realInverse(&fx, &back);
    for (int t = 0; t < 8; ++t) {
        EXPECT_NEAR(back.get(t), x.get(t), 1e-6);
    }

    // an impulse at t = 1 gives e^{-j 2 pi k / n}: the sign is negative
    const int n = 64;
    FFT_radix4 c(n);
    ComplexVector imp(n), spectrum(n);
    imp.set(1, 1.0f, 0.0f);
    c.complexForward(&imp, &spectrum);
    for (int k = 0; k < n; ++k) {
        // At k = 16 of 64 the expected value is (0, -1); a transform with a positive exponent
        // would give (0, 1) and fail on the imaginary part only.
        EXPECT_NEAR(spectrum.get(k).re, std::cos(2 * M_PI * k / n), 1e-6);
        EXPECT_NEAR(spectrum.get(k).im, -std::sin(2 * M_PI * k / n), 1e-6);
    }
}

TEST(Radix4Fft, RoutinesKeepTheirTableLengthsInTheWorkArea)
{
    const int n = 256;
    // The work area starts as zeros, and after the first call its first two entries both read 256
    // / 4 = 64.
    std::vector<int> ip(n, 0);
    std::vector<float> w(n, 0.0f);
    std::vector<float> a = randomReal(n, 7);
    realFourierTransform(n, 1, a.data(), ip.data(), w.data());
    EXPECT_EQ(ip[0], n / 4);
    EXPECT_EQ(ip[1], n / 4);
    // tables are reused, not rebuilt, by the inverse call
    realFourierTransform(n, -1, a.data(), ip.data(), w.data());
    EXPECT_EQ(ip[0], n / 4);
    EXPECT_EQ(ip[1], n / 4);
    // Created, queried and deleted through the interface pointer, so the calls take the same route
    // as in code that does not know the concrete back end.
    FFTInterface* fft = new FFT_radix4(n);
    EXPECT_EQ(std::string(fft->name()), "radix4");
    EXPECT_EQ(fft->fftSize(), n);
    delete fft;
    EXPECT_EQ(FFTWrapper(n).fftSize(), n);
}

TEST(Radix4Fft, RoutinesServeSmallerSizesFromLargerTables)
{
    // one work area and table, first built for 1024 points, then read with a stride
    const int big = 1024;
    std::vector<int> ip(2 * big, 0);
    std::vector<float> w(2 * big, 0.0f);
    // The largest size has to come first so that the tables are built for it. The later sizes go
    // down to 2 and up again to 512, so reuse does not depend on a falling order.
    for (int n : {big, 256, 8, 2, 512}) {
        const std::vector<float> re = randomReal(n, 900 + n), im = randomReal(n, 950 + n);
        std::vector<float> a(2 * n);
        std::vector<cd> xc(n);
        for (int t = 0; t < n; ++t) {
            a[2 * t] = re[t];
            a[2 * t + 1] = im[t];
            xc[t] = cd(re[t], im[t]);
        }
        // The length argument counts floats, two per complex point, and sign -1 selects the
        // negative exponent that naiveBin uses.
        complexFourierTransform(2 * n, -1, a.data(), ip.data(), w.data());
        // The entry stays at 1024 / 2 = 512 for each size in the list; by the same rule, tables
        // made for 8 points would show 4.
        EXPECT_EQ(ip[0], big / 2) << "tables rebuilt for n=" << n;
        for (int k = 0; k < n; ++k) {
            expectNear(Complex{a[2 * k], a[2 * k + 1]}, naiveBin(xc, k), tolerance(n), "strided", n, k);
        }
    }
    // the real routine adds its cosines behind the complex twiddles
    const int n = 256;
    const std::vector<float> x = randomReal(n, 31);
    std::vector<float> a(x);
    realFourierTransform(n, 1, a.data(), ip.data(), w.data());
    const std::vector<cd> xc = asComplex(x);
    // The raw real routine works in place and packs its result: a[0] holds DC and a[1] holds the
    // real Nyquist value, with the other bins following as pairs.
    EXPECT_NEAR(a[0], naiveBin(xc, 0).real(), tolerance(n));
    EXPECT_NEAR(a[1], naiveBin(xc, n / 2).real(), tolerance(n));
    for (int k = 1; k < n / 2; ++k) {
        // sign +1 leaves the sine sums: the conjugate of the negative-exponent bin
        expectNear(Complex{a[2 * k], -a[2 * k + 1]}, naiveBin(xc, k), tolerance(n), "real strided", n, k);
    }
    realFourierTransform(n, -1, a.data(), ip.data(), w.data());
    for (int t = 0; t < n; ++t) {
        // The raw routine leaves its inverse unscaled, so the result is n / 2 = 128 times the
        // input and the factor 2 / n brings it back.
        EXPECT_NEAR(a[t] * 2.0f / n, x[t], 1e-6);
    }
}

namespace {

// The packed layout of a 2N-point real spectrum: bin 0 = (DC, Nyquist).
void expectPackedMatches(const ComplexVector& fx, const std::vector<float>& x, bool conjugateMiddle,
                         const char* what)
{
    const int n = static_cast<int>(x.size());
    const std::vector<cd> xc = asComplex(x);
    const double tol = tolerance(n);
    EXPECT_NEAR(fx.get(0).re, naiveBin(xc, 0).real(), tol) << what << " DC";
    // DC and Nyquist of a real signal have no imaginary part, so one complex slot can hold both.
    // This is why n points fit in n/2 bins and the loop below starts at bin 1.
    EXPECT_NEAR(fx.get(0).im, naiveBin(xc, n / 2).real(), tol) << what << " Nyquist";
    for (int k = 1; k < n / 2; ++k) {
        cd want = naiveBin(xc, k);
        // The middle of the packed bins is n / 4, which is bin 80 for 320 points.
        if (conjugateMiddle && k == n / 4) {
            want = std::conj(want);
        }
        expectNear(fx.get(k), want, tol, what, n, k);
    }
}

}  // namespace

TEST(Fft160, RealForwardIsPackedWithBin80Conjugated)
{
    FFT_fft160 fft;
    EXPECT_EQ(std::string(fft.name()), "fft160");
    EXPECT_EQ(fft.fftSize(), 320);
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::vector<float> x = randomReal(320, seed);
        Vector xv(320);
        fill(&xv, x);
        ComplexVector fx(160);
        fft.realForward(&xv, &fx);
        expectPackedMatches(fx, x, true, "fft160");
        Vector back(320);
        // The inverse expects bin 80 in the same conjugated form that the forward call wrote, so
        // the spectrum goes back unaltered.
        fft.realInverse(&fx, &back);
        for (int t = 0; t < 320; ++t) {
            ASSERT_NEAR(back.get(t), x[t], 2e-6) << t;
            ASSERT_EQ(xv.get(t), x[t]);
        }
    }
}

TEST(Fft160, SinesAtBins80And79)
{
    struct Case {
        int bin;
        // By the DFT definition a unit sine on a bin of a 320-point transform gives -320 / 2 =
        // -160 in the imaginary part and 0 in the real part.
        float wantIm;
    };
    // bin 80 carries the opposite sign from the definition, bin 79 follows it
    for (const Case& c : {Case{80, 160.0f}, Case{79, -160.0f}}) {
        FFT_fft160 fft;
        Vector x(320), back(320);
        for (int t = 0; t < 320; ++t) {
            x.set(t, static_cast<float>(std::sin(2 * M_PI * c.bin * t / 320)));
        }
        ComplexVector fx(160);
        fft.realForward(&x, &fx);
        EXPECT_NEAR(fx.get(c.bin).re, 0.0f, 1e-3) << c.bin;
        EXPECT_NEAR(fx.get(c.bin).im, c.wantIm, 1e-3) << c.bin;
        // Bin 0 is not included, since it holds the packed DC and Nyquist pair and not an ordinary
        // complex bin.
        for (int k = 1; k < 160; ++k) {
            if (k != c.bin) {
                EXPECT_LT(fx.abs(k), 1e-3) << c.bin << " leaks into " << k;
            }
        }
        fft.realInverse(&fx, &back);
        for (int t = 0; t < 320; ++t) {
            ASSERT_NEAR(back.get(t), x.get(t), 2e-6);
        }
    }
}

TEST(Fft160, SpectrumFromAnotherBackEndNeedsBin80Conjugated)
{
    const std::vector<float> x = randomReal(320, 21);
    Vector xv(320), back(320);
    fill(&xv, x);
    ComplexVector fx(160);
    FFT_kissfft other(320);
    other.realForward(&xv, &fx);
    // FFT_kissfft packs its bins in the same places but keeps bin 80 as the definition has it.
    // Without this flip the inverse would return the sine part of that bin with its sign reversed.
    fx.set(80, fx.get(80).re, -fx.get(80).im);
    FFTInterface* fft = new FFT_fft160();
    fft->realInverse(&fx, &back);
    delete fft;
    for (int t = 0; t < 320; ++t) {
        ASSERT_NEAR(back.get(t), x[t], 2e-6) << t;
    }
}

TEST(Fft160, ComplexTransformsMatchNaiveDftInPlaceAndOut)
{
    FFT_fft160 fft;
    const std::vector<float> re = randomReal(160, 11), im = randomReal(160, 12);
    std::vector<cd> xc(160);
    ComplexVector x(160), fx(160), back(160);
    for (int t = 0; t < 160; ++t) {
        xc[t] = cd(re[t], im[t]);
        x.set(t, re[t], im[t]);
    }
    fft.complexForward(&x, &fx);
    for (int k = 0; k < 160; ++k) {
        expectNear(fx.get(k), naiveBin(xc, k), tolerance(160), "fft160 complex", 160, k);
    }
    ComplexVector saved(160);
    saved.copy(&fx);
    fft.complexInverse(&fx, &back);
    for (int t = 0; t < 160; ++t) {
        ASSERT_EQ(fx.get(t).re, saved.get(t).re);
        ASSERT_EQ(fx.get(t).im, saved.get(t).im);
        EXPECT_NEAR(back.get(t).re, re[t], 1e-6);
        EXPECT_NEAR(back.get(t).im, im[t], 1e-6);
    }
    // output over input, both directions
    fft.complexForward(&x, &x);
    for (int k = 0; k < 160; ++k) {
        // Exact equality with the earlier separate output, which was already held against the
        // naive DFT above.
        ASSERT_EQ(x.get(k).re, fx.get(k).re);
        ASSERT_EQ(x.get(k).im, fx.get(k).im);
    }
    fft.complexInverse(&x, &x);
    for (int t = 0; t < 160; ++t) {
        EXPECT_NEAR(x.get(t).re, re[t], 1e-6);
        EXPECT_NEAR(x.get(t).im, im[t], 1e-6);
    }
}

TEST(Fft160, AvxBuildGivesTheSse2ResultsBitForBit)
{
    // Without AVX the second run of each pair has nothing to execute, so the test is skipped
    // instead of comparing SSE2 with itself.
    if (!avxAvailable()) {
        GTEST_SKIP() << "no AVX on this processor";
    }
    FFT_fft160 fft;
    const std::vector<float> re = randomReal(320, 41), im = randomReal(320, 42);
    ComplexVector cx(160);
    Vector rx(320);
    for (int t = 0; t < 160; ++t) {
        cx.set(t, re[t], im[t]);
    }
    fill(&rx, re);
    ComplexVector packed(160);
    // Made once before the comparison, so that both runs of the real inverse read the same
    // spectrum and a difference can only come from the inverse.
    fft.realForward(&rx, &packed);
    expectAvxGivesSse2Bits(
        {
            {"complex forward",
             [&] {
                 ComplexVector y(160);
                 fft.complexForward(&cx, &y);
                 return floatsOf(y);
             }},
            {"complex inverse",
             [&] {
                 ComplexVector y(160);
                 fft.complexInverse(&cx, &y);
                 return floatsOf(y);
             }},
            {"routine inverse",
             [&] {
                 std::vector<Complex> in(cx.data(), cx.data() + 160), y(160);
                 // Calls the free routine directly on plain arrays, without the class around it.
                 // The 160 complex outputs are then read as 320 floats.
                 fft160ComplexInverse(in.data(), y.data());
                 return std::vector<float>(&y[0].re, &y[0].re + 320);
             }},
            {"real forward",
             [&] {
                 ComplexVector y(160);
                 fft.realForward(&rx, &y);
                 return floatsOf(y);
             }},
            {"real inverse",
             [&] {
                 Vector y(320);
                 fft.realInverse(&packed, &y);
                 return floatsOf(y);
             }},
        },
        "fft160");
}

TEST(Radix4Fft, AvxBuildGivesTheSse2ResultsBitForBit)
{
    if (!avxAvailable()) {
        GTEST_SKIP() << "no AVX on this processor";
    }
    for (int n : kRadix4Sizes) {
        FFT_radix4 fft(n);
        const std::vector<float> re = randomReal(n, 700 + n), im = randomReal(n, 800 + n);
        // A spectrum of n/2 + 1 bins needs n + 2 floats, for example 10 floats for the 5 bins of n
        // = 8. The edge bins get random imaginary parts as well, so both builds must treat those
        // alike.
        const std::vector<float> bins = randomReal(n + 2, 900 + n);
        ComplexVector cx(n), spectrum(n / 2 + 1);
        Vector rx(n);
        for (int t = 0; t < n; ++t) {
            cx.set(t, re[t], im[t]);
        }
        fill(&rx, re);
        for (int k = 0; k <= n / 2; ++k) {
            spectrum.set(k, bins[2 * k], bins[2 * k + 1]);
        }
        // out of place, and output over input
        auto complexCase = [&](void (FFT_radix4::*transform)(const ComplexVector*, ComplexVector*), bool inPlace) {
            // The member pointer and the flag are captured by value, because they are parameters
            // of the outer lambda and are gone when it returns. The vectors and the transform are
            // captured by reference and live until the end of the loop body.
            return [&, transform, inPlace] {
                ComplexVector y(n);
                // In-place runs need the input in y beforehand; for the others the copy is simply
                // overwritten. Either way cx stays intact for the next run.
                y.copy(&cx);
                (fft.*transform)(inPlace ? &y : &cx, &y);
                return floatsOf(y);
            };
        };
        expectAvxGivesSse2Bits(
            {
                {"complex forward", complexCase(&FFT_radix4::complexForward, false)},
                {"complex forward in place", complexCase(&FFT_radix4::complexForward, true)},
                {"complex inverse", complexCase(&FFT_radix4::complexInverse, false)},
                {"complex inverse in place", complexCase(&FFT_radix4::complexInverse, true)},
                {"real forward",
                 [&] {
                     ComplexVector y(n / 2 + 1);
                     fft.realForward(&rx, &y);
                     return floatsOf(y);
                 }},
                {"real inverse",
                 [&] {
                     Vector y(n);
                     fft.realInverse(&spectrum, &y);
                     return floatsOf(y);
                 }},
            },
            "radix4 n=" + std::to_string(n));
    }
}

TEST(KissFft, RealForwardIsPackedAtTheFilterBankSizes)
{
    // None of these is a power of two, so FFT_radix4 could not be built for them.
    for (int n : {640, 960, 1280}) {
        FFT_kissfft fft(n);
        const std::vector<float> x = randomReal(n, n);
        Vector xv(n), back(n);
        fill(&xv, x);
        ComplexVector fx(n / 2);
        fft.realForward(&xv, &fx);
        expectPackedMatches(fx, x, false, "kissfft");
        ComplexVector saved(n / 2);
        // Serves two checks: that realInverse leaves its input alone, and that the overlapping
        // transform at the end gives the same bins.
        saved.copy(&fx);
        fft.realInverse(&fx, &back);
        for (int i = 0; i < n / 2; ++i) {
            ASSERT_EQ(fx.get(i).re, saved.get(i).re);
            ASSERT_EQ(fx.get(i).im, saved.get(i).im);
        }
        for (int t = 0; t < n; ++t) {
            ASSERT_NEAR(back.get(t), x[t], 2e-6) << n;
        }
        // output over input: fx viewing x's own storage
        ComplexVector view(n / 2, true);
        // The n floats of xv are seen as n/2 complex bins. This fits only because the layout is
        // packed; n/2 + 1 bins would run two floats past the storage. The step comes last because
        // the transform overwrites xv, which is x's copy.
        view.setData(reinterpret_cast<Complex*>(xv.data()));
        fft.realForward(&xv, &view);
        for (int k = 0; k < n / 2; ++k) {
            ASSERT_EQ(view.get(k).re, saved.get(k).re) << n << " " << k;
            ASSERT_EQ(view.get(k).im, saved.get(k).im) << n << " " << k;
        }
    }
}

TEST(KissFft, ConstantGivesOnlyDc)
{
    FFT_kissfft fft(640);
    Vector x(640);
    x.fill(1.0f);
    ComplexVector fx(320);
    fft.realForward(&x, &fx);
    EXPECT_NEAR(fx.get(0).re, 640.0f, 1e-3);
    // This slot is the Nyquist value, the alternating sum of 640 ones, which cancels to zero.
    EXPECT_NEAR(fx.get(0).im, 0.0f, 1e-3);
    for (int k = 1; k < 320; ++k) {
        EXPECT_LT(fx.abs(k), 1e-3) << k;
    }
}

TEST(FftWrapper, PowerOfTwoHelpers)
{
    // A power of two maps to itself, other values go up to the next one, and 0 gives 1.
    const int nextCases[][2] = {{1, 1}, {2, 2}, {3, 4}, {5, 8}, {100, 128}, {257, 512}, {0, 1}, {65536, 65536}};
    for (const auto& c : nextCases) {
        EXPECT_EQ(FFTWrapper::nextPowOf2(c[0]), c[1]) << c[0];
    }
    const struct {
        int n;
        bool pow2;
    } powCases[] = {{0, false}, {-4, false}, {1, true}, {2, true}, {6, false}, {1024, true}, {1023, false}};
    for (const auto& c : powCases) {
        EXPECT_EQ(FFTWrapper::isPowOf2(c.n), c.pow2) << c.n;
    }
}

TEST(FftWrapper, FftShiftSwapsHalvesAndKeepsOddMiddle)
{
    const struct {
        std::vector<float> in, out;
    } cases[] = {
        {{1, 2, 3, 4, 5}, {4, 5, 3, 1, 2}},
        {{1, 2, 3, 4}, {3, 4, 1, 2}},
        {{7}, {7}},
    };
    for (const auto& c : cases) {
        const int n = static_cast<int>(c.in.size());
        ComplexVector v(n);
        for (int i = 0; i < n; ++i) {
            // The imaginary part is the negated real part, so a shift that moved only one of the
            // two would show.
            v.set(i, c.in[i], -c.in[i]);
        }
        // The shift works in place and returns the length. With five elements the middle 3 stays
        // where it is, while a plain rotation by two would give 4, 5, 1, 2, 3.
        EXPECT_EQ(FFTWrapper::fftShift(&v), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(v.get(i).re, c.out[i]);
            EXPECT_EQ(v.get(i).im, -c.out[i]);
        }
    }
}

TEST(FftWrapper, WrapperMatchesItsBackEnd)
{
    const int n = 512;
    FFTWrapper wrap(n);
    FFT_radix4 direct(n);
    const std::vector<float> x = randomReal(n, 77);
    Vector xv(n), a(n), b(n);
    fill(&xv, x);
    ComplexVector fw(n / 2 + 1), fd(n / 2 + 1);
    wrap.realForward(&xv, &fw);
    direct.realForward(&xv, &fd);
    for (int k = 0; k <= n / 2; ++k) {
        // The wrapper must pass its work on unchanged, so its bins are compared exactly and not
        // within a rounding allowance.
        ASSERT_EQ(fw.get(k).re, fd.get(k).re);
        ASSERT_EQ(fw.get(k).im, fd.get(k).im);
    }
    wrap.realInverse(&fw, &a);
    direct.realInverse(&fd, &b);
    for (int t = 0; t < n; ++t) {
        ASSERT_EQ(a.get(t), b.get(t));
    }
    ComplexVector cx(n), cw(n), cd2(n);
    for (int t = 0; t < n; ++t) {
        cx.set(t, x[t], -x[t]);
    }
    wrap.complexForward(&cx, &cw);
    direct.complexForward(&cx, &cd2);
    // This overwrites the input cx with the round trip, which is why the loop compares it with x.
    wrap.complexInverse(&cw, &cx);
    for (int t = 0; t < n; ++t) {
        ASSERT_EQ(cw.get(t).re, cd2.get(t).re);
        EXPECT_NEAR(cx.get(t).re, x[t], 1e-6);
    }
}

TEST(FftWrapper, HannWindows)
{
    Vector w(4), s(4);
    hannWindow(&w);
    sqrtHannWindow(&s);
    // The periodic window, 0.5 - 0.5 cos(2 pi i / 4), peaks at exactly 1 on index 2. The symmetric
    // form, which divides by 3, would give 0, 0.75, 0.75, 0.
    const float hann[4] = {0.0f, 0.5f, 1.0f, 0.5f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(w.get(i), hann[i], 1e-7);
        EXPECT_NEAR(s.get(i), std::sqrt(hann[i]), 1e-7);
    }
    EXPECT_EQ(w.get(0), 0.0f);
    EXPECT_EQ(w.get(2), 1.0f);
}

TEST(FftDeathTest, SizesAreAsserted)
{
    // Each statement runs in a child process that has to die, and its error output is matched
    // against the pattern. The pattern is a regular expression, so the brackets and the plus sign
    // of the asserted text carry a backslash, doubled for the C++ string.
    EXPECT_DEATH(FFT_radix4(12), "Assertion failed: FFTWrapper::isPowOf2\\(fftsize\\)");
    EXPECT_DEATH(FFTWrapper(0), "Assertion failed: FFTWrapper::isPowOf2\\(fftsize\\)");
    // Only the input length is wrong here: fx has the 5 bins that 8 points need, so the message
    // must come from the check on x.
    EXPECT_DEATH(
        {
            FFT_radix4 f(8);
            Vector x(4);
            ComplexVector fx(5);
            f.realForward(&x, &fx);
        },
        "Assertion failed: x->size\\(\\)==pp->fftsize");
    // The reverse case: x fits, but 4 bins is the packed size and this back end needs 8 / 2 + 1 =
    // 5.
    EXPECT_DEATH(
        {
            FFT_radix4 f(8);
            Vector x(8);
            ComplexVector fx(4);
            f.realInverse(&fx, &x);
        },
        "Assertion failed: fx->size\\(\\)==pp->fftsize/2\\+1");
    // 161 bins would be right for the full layout; this back end packs 320 points into 160 and
    // refuses the larger vector as well as a smaller one.
    EXPECT_DEATH(
        {
            FFT_fft160 f;
            Vector x(320);
            ComplexVector fx(161);
            f.realForward(&x, &fx);
        },
        "Assertion failed: fx->size\\(\\) == fftSize\\(\\) / 2");
    // The same mix-up of layouts for FFT_kissfft, with 321 bins offered where 640 / 2 = 320 are
    // required.
    EXPECT_DEATH(
        {
            FFT_kissfft f(640);
            Vector x(640);
            ComplexVector fx(321);
            f.realForward(&x, &fx);
        },
        "Assertion failed: fx->size\\(\\) == pp->fftsize / 2");
}
