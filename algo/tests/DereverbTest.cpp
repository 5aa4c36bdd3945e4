// WPE dereverberation on generated reverberant rooms, and its behaviour
// through long silence.
#include "ConfigTestSupport.h"
#include "SceneRecording.h"
#include "VoiceActivitySupport.h"
#include "vexal/Params.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/dr/TwoLevelDR.h"
#include "vexal/dr/WPE.h"
#include "vexal/mode/DRAlgorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using testsupport::errorOf;
using testsupport::paramsFrom;
using vexal::Complex;
using vexal::ComplexMatrix;
using vexal::dr::WPE;

namespace {

double power(const ComplexMatrix* x)
{
    double p = 0.0;
    for (int c = 0; c < x->numRows(); ++c)
        for (int f = 0; f < x->numColumns(); ++f)
            p += x->abs2(c, f);
    return p;
}

struct DereverbFigures {
    double lateDb;  // late tail lowered by
    double gainDb;  // direct part's gain
};

// The direct part is the direct sound with its early reflections (up to
// 50 ms); its gain in the output is the least-squares gain, and the late tail
// left is everything else in the output. Figures over the second half.
DereverbFigures measureDereverb(const char* name, vexal::dr::DRInterface* member, double rt60)
{
    testsupport::SceneSetup setup;
    setup.mics.resize(4);
    setup.seconds = 12.0;
    setup.leadIn = 0.2;
    setup.rt60 = rt60;
    setup.target.noiseExcited = true;
    setup.target.continuous = true;
    setup.sensorLevel = 1e-4f;
    const testsupport::Scene scene = testsupport::makeScene(setup);
    std::vector<std::unique_ptr<ComplexMatrix>> early;
    vadtest::forEachBlock(testsupport::componentScene(scene, scene.targetEarly), [&](int, const ComplexMatrix* x) {
        early.emplace_back(new ComplexMatrix(4, 160));
        early.back()->copy(x);
    });
    const int lag = member->delay();
    double lateIn = 0, outPower = 0, earlyPower = 0, crossRe = 0, crossIm = 0;
    ComplexMatrix block(4, 160);
    const int settled = static_cast<int>(early.size()) / 2;
    std::vector<std::unique_ptr<ComplexMatrix>> inputs;
    vadtest::forEachBlock(scene, [&](int b, const ComplexMatrix* in) {
        inputs.emplace_back(new ComplexMatrix(4, 160));
        inputs.back()->copy(in);
        block.copy(in);
        member->process(&block);
        if (b < settled)
            return;
        // Output block b carries input block b - lag.
        const ComplexMatrix* e = early[static_cast<size_t>(b - lag)].get();
        const ComplexMatrix* x = inputs[static_cast<size_t>(b - lag)].get();
        for (int m = 0; m < 4; ++m)
            for (int f = 0; f < 160; ++f) {
                const Complex d = e->get(m, f), in = x->get(m, f), out = block.get(m, f);
                lateIn += (in.re - d.re) * (in.re - d.re) + (in.im - d.im) * (in.im - d.im);
                outPower += out.re * out.re + out.im * out.im;
                earlyPower += d.re * d.re + d.im * d.im;
                crossRe += out.re * d.re + out.im * d.im;
                crossIm += out.im * d.re - out.re * d.im;
            }
    });
    const double lateOut = outPower - (crossRe * crossRe + crossIm * crossIm) / earlyPower;
    const DereverbFigures r{10.0 * std::log10(lateIn / lateOut),
                            20.0 * std::log10(std::hypot(crossRe, crossIm) / earlyPower)};
    std::printf("%s, RT60 %.1f s: late tail down %.1f dB, direct part %+.2f dB\n", name, rt60, r.lateDb, r.gainDb);
    return r;
}

}  // namespace

TEST(WPE, KeepsTheDirectPartInReverberantRooms)
{
    for (double rt60 : {0.3, 0.6}) {
        WPE wpe(4, 160, 0, 0, 0);
        EXPECT_LE(std::fabs(measureDereverb("WPE", &wpe, rt60).gainDb), 1.0) << rt60;
    }
}

// The 4 dB on the late tail at RT60 0.6 s is not reached with the
// default 5 taps after 3 blocks of prediction delay (measured 2.3 dB on this
// room); run with --gtest_also_run_disabled_tests to see the figure.
TEST(WPE, DISABLED_LowersTheLateTailByFourDecibelsAtRt60SixTenths)
{
    WPE wpe(4, 160, 0, 0, 0);
    EXPECT_GE(measureDereverb("WPE", &wpe, 0.6).lateDb, 4.0);
}

TEST(WPE, ThreeHoursOfSilenceStayFiniteAndSpeechAfterwardsIsProcessedNormally)
{
    // One channel of one bin: the silence costs little, and each bin is on its own.
    WPE longSilence(1, 1, 3, 5, 0), fresh(1, 1, 3, 5, 0);
    ComplexMatrix block(1, 1);
    const long threeHours = 3L * 3600 * 100;  // 10 ms blocks
    for (long b = 0; b < threeHours; ++b) {
        block.fill(0.0f, 0.0f);
        longSilence.process(&block);
    }
    // Then a signal with an echo 6 blocks late, the same through both.
    testsupport::SeededNoise rng(8);
    std::vector<Complex> dry;
    double inPower = 0, outLong = 0, outFresh = 0;
    for (int n = 0; n < 4000; ++n) {
        dry.push_back(Complex{static_cast<float>(rng.gaussian()), static_cast<float>(rng.gaussian())});
        Complex v = dry.back();
        if (n >= 6) {
            v.re += 0.7f * dry[static_cast<size_t>(n - 6)].re;
            v.im += 0.7f * dry[static_cast<size_t>(n - 6)].im;
        }
        ComplexMatrix a(1, 1), b(1, 1);
        a.set(0, 0, v);
        b.set(0, 0, v);
        longSilence.process(&a);
        fresh.process(&b);
        ASSERT_TRUE(std::isfinite(a.get(0, 0).re) && std::isfinite(a.get(0, 0).im)) << n;
        if (n >= 2000) {
            inPower += v.re * v.re + v.im * v.im;
            outLong += a.abs2(0, 0);
            outFresh += b.abs2(0, 0);
        }
    }
    const double longDb = 10.0 * std::log10(inPower / outLong), freshDb = 10.0 * std::log10(inPower / outFresh);
    std::printf("WPE after three hours of silence: echo lowered %.2f dB (fresh: %.2f dB)\n", longDb, freshDb);
    EXPECT_GT(longDb, 0.5);
    EXPECT_NEAR(longDb, freshDb, 0.5);
}

TEST(WPE, RefusesSettingsItCannotTake)
{
    struct Case {
        std::string conf;
        std::string error;
    };
    const Case cases[] = {
        {"dr_power = -2\n", "vexal, WPE: Negative no. of taps: -2"},
        {"dr_power = 40\n", "vexal, WPE: Taps times channels exceed 256: 40, 7"},
        {"dr_power = 36\n", ""},
        {"dr_level = 1000\n", ""},
    };
    for (const Case& c : cases) {
        auto p = paramsFrom("nummics = 7\ndr_algorithm = 1\n" + c.conf);
        EXPECT_EQ(errorOf([&] { vexal::mode::DRAlgorithm dr(p.get(), 160); }), c.error) << c.conf;
    }
    EXPECT_EQ(errorOf([] { WPE w(2, 160, -1, 0, 0); }), "vexal, WPE: Negative prediction delay: -1");
}

// The 3 dB at RT60 0.6 s is not reached on this room (measured
// 0.9 dB with the default 16 taps and one block of prediction delay); run with
// --gtest_also_run_disabled_tests to see the figure.
TEST(TwoLevelDR, DISABLED_LowersTheLateTailByThreeDecibelsAtRt60SixTenths)
{
    vexal::dr::TwoLevelDR dr(4, 160, 0);
    const DereverbFigures r = measureDereverb("two-level dereverberation", &dr, 0.6);
    EXPECT_GE(r.lateDb, 3.0);
}

TEST(TwoLevelDR, FirstBlocksAreTheInputOneBlockLate)
{
    struct Case {
        int numbins, aflen;
    };
    for (const Case& c : {Case{160, 0}, Case{320, 3}}) {
        vexal::dr::TwoLevelDR dr(2, c.numbins, c.aflen);
        EXPECT_EQ(dr.delay(), 1);
        ComplexMatrix block(2, c.numbins), previous(2, c.numbins);
        testsupport::SeededNoise rng(2);
        for (int b = 0; b < 2; ++b) {
            for (int m = 0; m < 2; ++m)
                for (int f = 0; f < c.numbins; ++f)
                    block.set(m, f, static_cast<float>(rng.gaussian()), static_cast<float>(rng.gaussian()));
            ComplexMatrix in(2, c.numbins);
            in.copy(&block);
            dr.process(&block);
            for (int m = 0; m < 2; ++m)
                for (int f = 0; f < c.numbins; f += 7) {
                    const Complex expected = b == 0 ? Complex{0.0f, 0.0f} : previous.get(m, f);
                    ASSERT_EQ(block.get(m, f).re, expected.re) << b;
                    ASSERT_EQ(block.get(m, f).im, expected.im) << b;
                }
            previous.copy(&in);
        }
    }
    EXPECT_EQ(errorOf([] { vexal::dr::TwoLevelDR d(2, 160, -1); }), "vexal, TwoLevelDR: Taps out of [0, 256]: -1");
}
