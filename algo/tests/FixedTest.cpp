/*
 * Exercises the file-driven beamformer: which look each output holds, the arithmetic of its
 * weighted sum, the refusal of malformed files, and how a delay-and-sum design treats its own and
 * other directions. A typical test builds a beamformer file in memory, writes it to a temporary
 * path, constructs Fixed on that path, then steers it or processes spectra. The file must be
 * written before the constructor runs, because the constructor reports file errors. Spectra are
 * matrices with one row per microphone or output and one column per bin. The last two tests place
 * the beamformer between filter banks and in the configured stage.
 */
#include "BeamformerFileWriter.h"
#include "ConfigTestSupport.h"
#include "TestRecording.h"

#include "vexal/Params.h"
#include "vexal/bf/Fixed.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/mode/BFAlgorithm.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/ssl/Angles.h"
#include "vexal/ssl/Array.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/transform/PPFBankSynthesizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

using testsupport::BeamformerFile;
using testsupport::errorOf;
using vexal::Complex;
using vexal::ComplexMatrix;
using vexal::bf::Fixed;

namespace {

// A file path of its own for each test, removed at the end.
class TempPath {
public:
    // The process id keeps names apart between test processes running at once, and the static
    // counter keeps them apart within one process.
    TempPath()
    {
        static int counter = 0;
        path_ = testing::TempDir() + "fixed_bf_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".bin";
    }
    // The result of remove is ignored, so a path that was never written to is no error.
    ~TempPath() { std::remove(path_.c_str()); }
    const char* c_str() const { return path_.c_str(); }
    const std::string& str() const { return path_; }

private:
    std::string path_;
};

// Gives entries that vary with both row and column, so that a mixed-up microphone or bin shows in
// the result. Row 2, column 10 becomes 0.6 - 0.98j.
void fillDistinct(ComplexMatrix* m)
{
    for (int i = 0; i < m->numRows(); ++i)
        for (int k = 0; k < m->numColumns(); ++k)
            m->set(i, k, 0.25f * i + 0.01f * k, -0.5f * i + 0.002f * k);
}

TEST(Fixed, OutputsTakeTheLooksInOrderAndRepeatTheLast)
{
    TempPath path;
    ASSERT_TRUE(testsupport::emptyBeamformers({-60.0f, 0.0f, 60.0f}, 160, 4).write(path.str()));

    // Asking for 0 outputs yields one output per look in the file, here 3.
    Fixed perLook(4, 0, 160, path.c_str());
    ASSERT_EQ(perLook.numOuts(), 3);
    EXPECT_EQ(perLook.look(0), -60.0f);
    EXPECT_EQ(perLook.look(1), 0.0f);
    EXPECT_EQ(perLook.look(2), 60.0f);

    // With five outputs on three looks, outputs 3 and 4 have no look of their own and both take
    // the last one, 60.
    Fixed five(4, 5, 160, path.c_str());
    ASSERT_EQ(five.numOuts(), 5);
    EXPECT_EQ(five.look(3), 60.0f);
    EXPECT_EQ(five.look(4), 60.0f);
    EXPECT_EQ(five.delay(), 0);
    EXPECT_EQ(five.sslData(), nullptr);
}

TEST(Fixed, SteeringChoosesTheNearestBracketingLook)
{
    struct Case {
        std::vector<float> looks;
        float target;
        float chosen;
    };
    // The distance to the two neighbouring looks decides: 20 is 20 from 0 and 40 from 60, so 0
    // wins, while -31 is 29 from -60 and 31 from 0, so -60 wins. For 175 the look at -170 is only
    // 15 degrees away around the circle, yet 120 is expected.
    const Case cases[] = {
        {{-60.0f, 0.0f, 60.0f}, 20.0f, 0.0f},
        {{-60.0f, 0.0f, 60.0f}, 30.0f, 0.0f},  // tie: the lower index
        {{-60.0f, 0.0f, 60.0f}, 400.0f, 60.0f},
        {{-60.0f, 0.0f, 60.0f}, -31.0f, -60.0f},
        {{-60.0f, 0.0f, 60.0f}, 60.0f, 60.0f},
        {{-60.0f, 0.0f, 60.0f}, -180.0f, -60.0f},
        // Beyond the last angle only the two end entries on that side compete,
        // never the one across the seam.
        {{-170.0f, 0.0f, 120.0f}, 175.0f, 120.0f},
        {{-170.0f, 0.0f, 120.0f}, -179.0f, -170.0f},
        {{0.0f, 30.0f, 60.0f, 90.0f, 120.0f, 150.0f, 180.0f}, 104.0f, 90.0f},
        {{0.0f, 30.0f, 60.0f, 90.0f, 120.0f, 150.0f, 180.0f}, 106.0f, 120.0f},
        {{45.0f}, -100.0f, 45.0f},
    };
    for (const Case& c : cases) {
        TempPath path;
        ASSERT_TRUE(testsupport::emptyBeamformers(c.looks, 8, 2).write(path.str()));
        // Two outputs are needed so that output 1 can be steered while output 0 shows that its own
        // look is untouched.
        Fixed bf(2, 2, 8, path.c_str());
        bf.setLook(1, c.target);
        EXPECT_EQ(bf.look(1), c.chosen) << c.target;
        EXPECT_EQ(bf.look(0), c.looks[0]) << "other outputs keep their look";
    }
}

TEST(Fixed, OutputIsTheConjugateWeightedSum)
{
    TempPath path;
    BeamformerFile f = testsupport::emptyBeamformers({-60.0f, 0.0f, 60.0f}, 160, 4);
    for (int k = 0; k < 160; ++k) {
        // Indices are look, microphone, bin. The stored weight is conjugated when applied, so 1 +
        // j acts as 1 - j, and x2 = a + jb gives (a + b) + j(b - a), the sums checked below.
        f.weight(1, 2, k) = {1.0f, 1.0f};   // look 0: microphone 2 only
        f.weight(2, 0, k) = {0.5f, 0.0f};   // look 60: half of mic 0 plus j times mic 3
        // The conjugate of -j is j, and j(a + jb) is -b + ja, which is why x3.im enters the real
        // part with a minus sign.
        f.weight(2, 3, k) = {0.0f, -1.0f};
    }
    ASSERT_TRUE(f.write(path.str()));
    Fixed bf(4, 0, 160, path.c_str());
    ComplexMatrix in(4, 160), out(3, 160);
    fillDistinct(&in);
    bf.process(&in, &out);
    for (int k = 0; k < 160; ++k) {
        const Complex x0 = in.get(0, k), x2 = in.get(2, k), x3 = in.get(3, k);
        // (1 - 1j) x2
        EXPECT_FLOAT_EQ(out.get(1, k).re, x2.re + x2.im) << k;
        EXPECT_FLOAT_EQ(out.get(1, k).im, x2.im - x2.re) << k;
        // 0.5 x0 + j x3
        EXPECT_FLOAT_EQ(out.get(2, k).re, 0.5f * x0.re - x3.im) << k;
        EXPECT_FLOAT_EQ(out.get(2, k).im, 0.5f * x0.im + x3.re) << k;
        // No weight was set for the look at -60, so its output must be zero.
        EXPECT_EQ(out.get(0, k).re, 0.0f);
    }

    // Steering output 0 to 0 degrees copies that look's weights.
    bf.setLook(0, 10.0f);
    // The target 10 is nearest to the look at 0, so output 0 now has to give what output 1 gave
    // before.
    bf.process(&in, &out);
    EXPECT_FLOAT_EQ(out.get(0, 77).re, in.get(2, 77).re + in.get(2, 77).im);
}

TEST(Fixed, WithoutFileTheMicrophonesPassThrough)
{
    ComplexMatrix in(4, 16);
    fillDistinct(&in);
    // A null path and an empty one must behave alike. The cast gives both list entries the same
    // type, without which the list's type could not be deduced.
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        // With 0 outputs asked for and no file to supply looks, the count falls back to the number
        // of microphones.
        Fixed bf(4, 0, 16, path);
        ASSERT_EQ(bf.numOuts(), 4);
        ComplexMatrix out(4, 16);
        bf.process(&in, &out);
        for (int m = 0; m < 4; ++m) {
            EXPECT_EQ(bf.look(m), 0.0f);
            for (int k = 0; k < 16; ++k)
                EXPECT_EQ(out.get(m, k).re, in.get(m, k).re);
        }
        // There are no looks to choose from without a file, so steering has no effect and the
        // reported look stays 0.
        bf.setLook(2, 90.0f);
        EXPECT_EQ(bf.look(2), 0.0f);
    }

    // More outputs than microphones: the extra rows are left as they were.
    Fixed wide(4, 6, 16, nullptr);
    ComplexMatrix out(6, 16);
    // The fill value marks rows that process does not write. With 4 microphones and 6 outputs,
    // rows 4 and 5 must still hold 7.
    out.fill(7.0f, 7.0f);
    wide.process(&in, &out);
    EXPECT_EQ(out.get(3, 5).re, in.get(3, 5).re);
    EXPECT_EQ(out.get(4, 5).re, 7.0f);
    EXPECT_EQ(out.get(5, 15).im, 7.0f);
}

TEST(Fixed, BadFilesAreRefused)
{
    const BeamformerFile good = testsupport::emptyBeamformers({-60.0f, 0.0f, 60.0f}, 160, 4);
    const std::string bytes = good.bytes();
    // Overwrites four bytes of a copy of the valid file. Offset 0 is the look count, so the count
    // can be made to disagree with the data that follows.
    auto withCount = [&](int offset, int32_t value) {
        std::string b = bytes;
        std::memcpy(&b[offset], &value, 4);
        return b;
    };
    BeamformerFile descending = good;
    descending.angles = {-60.0f, 60.0f, 0.0f};
    BeamformerFile nan = good;
    nan.angles[1] = std::nanf("");
    BeamformerFile infinite = good;
    // Infinity in the last place, like minus infinity in the first one below, keeps the angles
    // ascending, so the order check alone would accept it.
    infinite.angles[2] = INFINITY;
    BeamformerFile minusInfinite = good;
    minusInfinite.angles[0] = -INFINITY;
    BeamformerFile nanWeight = good;
    nanWeight.weight(1, 2, 37) = {0.5f, std::nanf("")};
    BeamformerFile infiniteWeight = good;
    // This entry is the last look, microphone and bin, so the scan of the weights has to reach the
    // very end to find it.
    infiniteWeight.weight(2, 3, 159) = {-INFINITY, 0.0f};

    TempPath path;
    struct Case {
        const char* what;
        std::string content;
        std::string error;
    };
    const std::string p = path.str();
    // A valid file is a 12-byte header, 4 bytes per angle and 8 bytes per complex weight: 12 + 3 *
    // 4 + 3 * 160 * 4 * 8 = 15384. A count of 4 asks for 12 + 16 + 20480 = 20508. The "no looks"
    // content is just the header, whose size would fit zero looks, so the count itself has to be
    // refused.
    const Case cases[] = {
        {"six microphones", testsupport::emptyBeamformers({0.0f}, 160, 6).bytes(),
         "vexal, Fixed: No. of mics not match: 6, 4"},
        {"other bins", testsupport::emptyBeamformers({0.0f}, 320, 4).bytes(),
         "vexal, Fixed: No. of frequency bins not match: 320, 160"},
        {"no looks", withCount(0, 0).substr(0, 12), "vexal, Fixed: No. of looks must be positive: 0"},
        {"negative looks", withCount(0, -3), "vexal, Fixed: No. of looks must be positive: -3"},
        {"more looks than stored", withCount(0, 4),
         "vexal, Fixed: Wrong size of beamformer file: " + p + ", 15384 bytes, 20508 expected"},
        {"truncated", bytes.substr(0, bytes.size() - 1),
         "vexal, Fixed: Wrong size of beamformer file: " + p + ", 15383 bytes, 15384 expected"},
        {"trailing byte", bytes + "x",
         "vexal, Fixed: Wrong size of beamformer file: " + p + ", 15385 bytes, 15384 expected"},
        {"header cut", bytes.substr(0, 7), "vexal, Fixed: Beamformer file too short: " + p},
        {"descending angles", descending.bytes(), "vexal, Fixed: Look angles not ascending: " + p},
        {"angle not a number", nan.bytes(), "vexal, Fixed: Look angle 1 not finite: " + p},
        {"angle infinite", infinite.bytes(), "vexal, Fixed: Look angle 2 not finite: " + p},
        {"angle minus infinite", minusInfinite.bytes(), "vexal, Fixed: Look angle 0 not finite: " + p},
        {"weight not a number", nanWeight.bytes(),
         "vexal, Fixed: Beamformer weight not finite: " + p + ", look 1, bin 37, mic 2"},
        {"weight infinite", infiniteWeight.bytes(),
         "vexal, Fixed: Beamformer weight not finite: " + p + ", look 2, bin 159, mic 3"},
        {"good", bytes, ""},
    };
    for (const Case& c : cases) {
        // All cases reuse one path, so each write has to replace the previous content completely.
        // The "good" case expects an empty error, which shows that the unaltered bytes load.
        ASSERT_TRUE(BeamformerFile::writeBytes(p, c.content));
        EXPECT_EQ(errorOf([&] { Fixed bf(4, 0, 160, path.c_str()); }), c.error) << c.what;
    }
    EXPECT_EQ(errorOf([&] { Fixed bf(4, 0, 160, "no/such/beamformer.bin"); }),
              "vexal, Fixed: Cannot load beamformers from: no/such/beamformer.bin");
}

// The default circular array: six microphones on 4.25 cm and one at the centre.
void placeDefaultSeven(vexal::ssl::Array* a)
{
    // Only the ring is placed here. Microphone 6 keeps the position the array gave it at
    // construction, and the tests count on that being the centre.
    for (int m = 0; m < 6; ++m) {
        const double phi = m * M_PI / 3.0;
        a->setPosition(m, static_cast<float>(0.0425 * std::cos(phi)), static_cast<float>(0.0425 * std::sin(phi)),
                       0.0f);
    }
}

// Microphone spectra of a plane wave from azimuth az carrying the same unit
// source spectrum in every bin.
void planeWave(const vexal::ssl::Array& array, float az, ComplexMatrix* x)
{
    vexal::ComplexVector a(array.numElements());
    for (int k = 0; k < x->numColumns(); ++k) {
        // Bins are 50 Hz apart, so 160 of them span 0 to 7950 Hz. Column k of the result is the
        // steering vector at k * 50 Hz.
        array.steering(az, 0.0f, static_cast<float>(k) * 50.0f, &a);
        for (int m = 0; m < array.numElements(); ++m)
            x->set(m, k, a.get(m));
    }
}

// Mean power per bin over k0 up to but not including k1, in dB. The range must not be empty,
// because its length is the divisor.
float bandPowerDb(const ComplexMatrix& y, int row, int k0, int k1)
{
    double p = 0.0;
    for (int k = k0; k < k1; ++k)
        p += y.abs2(row, k);
    return static_cast<float>(10.0 * std::log10(p / (k1 - k0)));
}

TEST(Fixed, DelayAndSumFilePassesItsLookAndAttenuatesOthers)
{
    vexal::ssl::Array array(7);
    placeDefaultSeven(&array);
    std::vector<float> looks;
    for (int a = -180; a < 180; a += 30)
        looks.push_back(static_cast<float>(a));
    TempPath path;
    ASSERT_TRUE(testsupport::delayAndSum(array, looks, 160).write(path.str()));

    Fixed bf(7, 1, 160, path.c_str());
    bf.setLook(0, 60.0f);
    ASSERT_EQ(bf.look(0), 60.0f);
    ComplexMatrix x(7, 160), y(1, 160);

    // The wave arrives from exactly the chosen look, so the delays cancel and the sum must return
    // the unit source spectrum.
    planeWave(array, 60.0f, &x);
    bf.process(&x, &y);
    for (int k = 1; k < 160; ++k) {
        EXPECT_NEAR(y.get(0, k).re, 1.0f, 1e-4f) << k;
        EXPECT_NEAR(y.get(0, k).im, 0.0f, 1e-4f) << k;
    }

    // Below the array's spatial aliasing (about 4 kHz for 4.25 cm spacing), every
    // direction at least 60 degrees away loses more than 10 dB in the 2 to 4 kHz band.
    for (int off = 60; off <= 300; off += 15) {
        const float az = vexal::ssl::wrapDegrees(60.0f + static_cast<float>(off));
        planeWave(array, az, &x);
        bf.process(&x, &y);
        // Bins 40 to 79 are 2000 to 3950 Hz. The source has unit power in each bin, so the output
        // level is itself the loss.
        EXPECT_LT(bandPowerDb(y, 0, 40, 80), -10.0f) << az;
    }
}

// The same file on a generated recording through the analysis and synthesis
// banks: the output steered at the source follows the centre microphone, the
// one steered away is far weaker.
TEST(Fixed, DelayAndSumOnARecordingThroughTheFilterBanks)
{
    vexal::ssl::Array array(7);
    placeDefaultSeven(&array);
    std::vector<float> looks;
    for (int a = -180; a < 180; a += 30)
        looks.push_back(static_cast<float>(a));
    TempPath path;
    ASSERT_TRUE(testsupport::delayAndSum(array, looks, 160).write(path.str()));

    testsupport::RecordingSetup setup;
    setup.seconds = 1.0;
    setup.seed = 3;
    setup.sourceAzimuth = 57.0f;  // between grid looks: fractional delays that no look fits exactly
    setup.lowestTone = 1500.0f;
    setup.highestTone = 3800.0f;
    const testsupport::Recording rec = testsupport::makeRecording(setup);

    Fixed bf(7, 2, 160, path.c_str());
    // The source at 57 is 3 degrees from the look of output 0, and output 1 points directly
    // opposite that look.
    bf.setLook(0, 60.0f);
    bf.setLook(1, -120.0f);
    vexal::transform::PPFBankAnalyzer analyzer(7, 160);
    vexal::transform::PPFBankSynthesizer synthesizer(2, 160);
    ComplexMatrix x(7, 160), y(2, 160);
    std::vector<float> out(static_cast<size_t>(rec.frames) * 2);
    const int numblocks = rec.frames / 160;
    for (int b = 0; b < numblocks; ++b) {
        // Samples are interleaved over 7 channels going in and 2 coming out, hence the different
        // strides for the same block.
        analyzer.analyze(&rec.samples[static_cast<size_t>(b) * 160 * 7], &x);
        bf.process(&x, &y);
        synthesizer.synthesize(&y, &out[static_cast<size_t>(b) * 160 * 2]);
    }

    const int delay = synthesizer.delay();
    double signal = 0.0, error = 0.0, away = 0.0;
    // The first ten blocks are skipped, which leaves the banks time to fill and keeps n - delay
    // from reaching before the recording.
    for (int n = 1600; n < numblocks * 160; ++n) {
        // The clean signals are stored one channel after another, so 6 * frames is where the
        // centre microphone begins. Only the banks' delay is subtracted, since Fixed reports a
        // delay of 0.
        const double want = rec.clean[static_cast<size_t>(6) * rec.frames + n - delay];
        signal += want * want;
        error += (out[2 * n] - want) * (out[2 * n] - want);
        away += static_cast<double>(out[2 * n + 1]) * out[2 * n + 1];
    }
    // 25 dB means that the error holds less than about 1/316 of the signal's power.
    EXPECT_GT(10.0 * std::log10(signal / error), 25.0);
    EXPECT_LT(10.0 * std::log10(away / signal), -10.0);
}

TEST(Fixed, BeamformerStageStartsOnTheConfiguredLook)
{
    TempPath path;
    ASSERT_TRUE(testsupport::emptyBeamformers({-90.0f, 0.0f, 90.0f}, 160, 4).write(path.str()));
    std::unique_ptr<vexal::Params> p = testsupport::paramsFrom(
        "aec_algorithm = 0\nagc_algorithm = 0\nnummics = 4\nnumouts = 2\nbf_algorithm = 1\nbf_look = 70\n"
        "bf_model_base = " + path.str() + "\n");
    vexal::mode::VADAlgorithm vad(p.get(), 160, nullptr);
    vexal::mode::BFAlgorithm bf(p.get(), &vad);
    EXPECT_EQ(bf.numOuts(), 2);
    // The configured 70 goes to the nearest look, 90, and applies to output 0 alone. Output 1
    // keeps the second look of the file.
    EXPECT_EQ(bf.look(0), 90.0f);
    EXPECT_EQ(bf.look(1), 0.0f);
}

}  // namespace
