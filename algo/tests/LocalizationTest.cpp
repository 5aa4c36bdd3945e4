// Subband SRP localiser, alone and inside the general mode with voice activity.
#include "ConfigTestSupport.h"
#include "SceneRecording.h"
#include "vexal/Params.h"
#include "vexal/Vexal.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/mode/BFAlgorithm.h"
#include "vexal/mode/SSLAlgorithm.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/ssl/Angles.h"
#include "vexal/ssl/SubbandSRP.h"
#include "vexal/transform/PPFBankAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using testsupport::errorOf;
using testsupport::paramsFrom;
using vexal::ComplexMatrix;
using vexal::Vexal;
using vexal::mode::BFAlgorithm;
using vexal::mode::SSLAlgorithm;
using vexal::mode::VADAlgorithm;

namespace {

// Tests append further settings to this text, so its last line must keep its newline.
const char* const kSevenMics =
    "fsin = 16000\nnummics = 7\nnumrefs = 0\nnumouts = 1\nmode = 4\ninit_time = 0\n"
    "aec_algorithm = 0\nagc_algorithm = 0\n";

// Runs the engine over the scene; calls each(block, output block) after every block.
template <typename Each>
void runEngine(Vexal* engine, const testsupport::Scene& scene, Each each)
{
    // Counted in frames, while the copy below moves blocksize times nummics samples. The scene
    // therefore needs the channel count the engine is configured for. A last partial block is
    // dropped: with 160 frames a block, 16100 frames give 100 calls.
    const int blocksize = engine->inputBlockSize();
    std::vector<float> in(static_cast<size_t>(engine->inputBufferSize()));
    // Reused for every block, so a callback has to copy what it wants to keep.
    std::vector<float> out(static_cast<size_t>(engine->outputBufferSize()));
    for (int b = 0; (b + 1) * blocksize <= scene.frames; ++b) {
        std::copy(scene.samples.begin() + static_cast<long>(b) * blocksize * scene.nummics,
                  scene.samples.begin() + static_cast<long>(b + 1) * blocksize * scene.nummics, in.begin());
        engine->process(in.data(), out.data());
        each(b, out);
    }
}

}  // namespace

TEST(SubbandSRP, EveryThirtyDegreesAtTenDecibelsLandsOnTheGridPoint)
{
    // The configuration is shared by all directions, but each direction gets a new engine, so no
    // statistics carry over from the previous source.
    auto p = paramsFrom(std::string(kSevenMics) + "ssl_algorithm = 1\n");
    for (int az = -180; az < 180; az += 30) {
        testsupport::SceneSetup setup;
        setup.seconds = 2.0;
        setup.leadIn = 0.1;
        setup.snrDb = 10.0f;
        setup.target.continuous = true;
        setup.target.azimuth = static_cast<float>(az);
        // The offset keeps the seed positive and different for each direction: -180 gives 20 and
        // 150 gives 350.
        setup.target.seed = static_cast<uint32_t>(az + 200);
        const testsupport::Scene scene = testsupport::makeScene(setup);
        Vexal engine(*p);
        int blocks = 0, onGrid = 0;
        float worst = 0.0f;
        runEngine(&engine, scene, [&](int b, const std::vector<float>&) {
            // The first 100 blocks are left out to let the statistics build up.
            if (b < 100)
                return;
            const float doa = engine.doa(0);
            // Azimuths wrap around, so a plain subtraction will not do: a reading of 170 for the
            // source at -180 is 10 degrees off, but subtracting gives 350.
            const float error = std::fabs(vexal::ssl::angleDifference(doa, static_cast<float>(az)));
            worst = std::max(worst, error);
            ++blocks;
            // The exact comparison is intended. Multiples of 30 are exact in float, so only a
            // reading on the source's own grid point counts.
            onGrid += error == 0.0f;
        });
        std::printf("localiser, source at %d: worst error %.0f, on the grid point %d of %d blocks\n", az, worst,
                    onGrid, blocks);
        EXPECT_LE(worst, 10.0f) << az;
        // Together the limits allow rare misses but no large ones: of 100 counted blocks at least
        // 95 must be exact, and the others within 10 degrees.
        EXPECT_GE(onGrid, 0.95 * blocks) << az;
    }
}

TEST(SubbandSRP, EmptyStatisticsGiveTheFirstAzimuthOfTheRange)
{
    struct Case {
        std::string conf;
        float expected;
    };
    // The half scan starts at -90 instead of -180, which shows that the result follows the
    // configured range and is not a fixed value.
    const Case cases[] = {{"", -180.0f}, {"ssl_halfscan = 1\n", -90.0f}};
    for (const Case& c : cases) {
        auto p = paramsFrom("nummics = 4\nssl_algorithm = 1\n" + c.conf);
        VADAlgorithm vad(p.get(), 160, nullptr);
        BFAlgorithm bf(p.get(), &vad);
        SSLAlgorithm ssl(p.get(), &vad, &bf);
        // The 0 differs from both expected azimuths, so the next check proves that process has set
        // the direction.
        EXPECT_EQ(ssl.doa(0), 0.0f);  // nothing processed yet
        ComplexMatrix silent(4, 160);
        ssl.process(&silent);
        EXPECT_EQ(ssl.doa(0), c.expected) << c.conf;
        // After a reset, one more silent block must lead to the same azimuth again.
        ssl.resetDoa();
        ssl.process(&silent);
        EXPECT_EQ(ssl.doa(0), c.expected) << c.conf;
    }
}

TEST(SubbandSRP, SpeechProbabilityWeighsTheBlocks)
{
    // A pilot detector that says "no speech": a plane wave adds nothing.
    float value = 0.0f;
    // The vector refers to value instead of holding its own number, so assigning value later in
    // the loop reaches the detector without another call. Both must outlive the detector.
    vexal::Vector pilots(1, true);
    pilots.setData(&value);
    auto p = paramsFrom("nummics = 7\nnumpilots = 1\nvad_algorithm = 3\nssl_algorithm = 1\n");
    VADAlgorithm vad(p.get(), 160, &pilots);
    vexal::ssl::SubbandSRP member(p.get(), &vad);
    testsupport::SceneSetup setup;
    // Half a second at 16 kHz is 8000 frames, exactly the 50 blocks of 160 that the loop reads.
    setup.seconds = 0.5;
    setup.leadIn = 0.0;
    setup.target.continuous = true;
    setup.target.azimuth = 60.0f;
    const testsupport::Scene scene = testsupport::makeScene(setup);
    vexal::transform::PPFBankAnalyzer analyzer(7, 160);
    ComplexMatrix x(7, 160);
    for (int b = 0; b < 50; ++b) {
        analyzer.analyze(&scene.samples[static_cast<size_t>(b) * 160 * 7], &x);
        // The detector has to see the block first, because the localiser weighs that same block by
        // its probability.
        vad.process(&x);
        member.process(&x);
        if (b == 24) {
            // Nothing accumulated: every direction scores the bin count alike.
            int index = -1;
            float score = 0.0f;
            member.doa(0, &index, &score);
            // The default band runs from 100 to 7900 Hz and a bin is 50 Hz wide, so (7900 - 100) /
            // 50 + 1 = 157 bins are scanned, each adding 1 to the score.
            EXPECT_NEAR(score, 157.0f, 1e-3f);
            // The remaining 25 blocks count as speech, and they alone must bring out the 60
            // degrees.
            value = 1.0f;
        }
    }
    EXPECT_EQ(member.doa(0, nullptr, nullptr), 60.0f);
}

TEST(SubbandSRP, RefusesBandsGridsAndArraysItCannotScan)
{
    struct Case {
        std::string conf;
        std::string error;
    };
    // Each entry is appended to a base text, so the nummics = 1 case relies on a later line
    // overriding an earlier one. Limits that an entry leaves out show up in the message with their
    // defaults, 100 and 7900. An empty error means that construction must succeed.
    const Case cases[] = {
        {"ssl_f_low = 3000\nssl_f_high = 2000\n", "vexal, SubbandSRP: Frequency band out of range: 3000, 2000"},
        {"ssl_f_high = 8100\n", "vexal, SubbandSRP: Frequency band out of range: 100, 8100"},
        {"ssl_f_low = -5\n", "vexal, SubbandSRP: Frequency band out of range: -5, 7900"},
        {"ssl_numscans = 1\n", "vexal, SubbandSRP: No. of scans out of [2, 3600]: 1"},
        // The configuration reader bounds the grid before the localiser sees it.
        {"ssl_numscans = 100000\n", "vexal, Params: ssl_numscans too large: 100000, at most 3600"},
        {"ssl_elevation = -91\n", "vexal, SubbandSRP: Elevation out of [-90, 90]: -91.000000"},
        {"nummics = 1\n", "vexal, SubbandSRP: At least two mics required: 1"},
        {"ssl_numscans = 72\nssl_f_low = 300\nssl_f_high = 3000\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] {
                      // Parsing happens inside the lambda because one of the cases is already
                      // refused by the configuration reader.
                      auto p = paramsFrom("nummics = 4\nssl_algorithm = 1\n" + c.conf);
                      VADAlgorithm vad(p.get(), 160, nullptr);
                      BFAlgorithm bf(p.get(), &vad);
                      SSLAlgorithm ssl(p.get(), &vad, &bf);
                  }),
                  c.error)
            << c.conf;
    }
}

TEST(GeneralMode, MaskBeamformerWithVoiceActivityRaisesTargetToInterfererRatio)
{
    // Target at 0 degrees and an interferer at 90 degrees take turns; the
    // detector looks at 0 degrees.
    testsupport::SceneSetup setup;
    setup.seconds = 16.0;
    setup.snrDb = 20.0f;
    setup.withInterferer = true;
    setup.alternate = true;
    setup.interferer.azimuth = 90.0f;
    setup.interferer.seed = 33;
    const testsupport::Scene scene = testsupport::makeScene(setup);
    auto p = paramsFrom(std::string(kSevenMics) +
                        "vad_algorithm = 1\nbf_algorithm = 2\npf_algorithm = 1\nssl_algorithm = 1\nbf_look = 0\n");
    Vexal engine(*p);
    const int delay = engine.delay();
    std::vector<float> output;
    runEngine(&engine, scene, [&](int, const std::vector<float>& out) {
        output.insert(output.end(), out.begin(), out.begin() + engine.outputBlockSize());
    });
    // Energies of the talk turns after the detector's start-up (4 s).
    double inTarget = 0, inInterferer = 0, outTarget = 0, outInterferer = 0;
    // Starts at sample 64000. Output sample n + delay belongs to input sample n, and the loop ends
    // where the delayed output does.
    for (int n = 4 * 16000; n + delay < static_cast<int>(output.size()); ++n) {
        const double x = scene.at(n, 0), y = output[static_cast<size_t>(n + delay)];
        // The scene's activity flags sort the samples by talker; those where neither is active
        // enter no sum.
        if (scene.targetOn[static_cast<size_t>(n)]) {
            inTarget += x * x;
            outTarget += y * y;
        } else if (scene.interfererOn[static_cast<size_t>(n)]) {
            inInterferer += x * x;
            outInterferer += y * y;
        }
    }
    // Comparing ratios makes the result independent of overall gain: halving the output divides
    // both energies by 4 and leaves the ratio as it was.
    const double tirIn = 10.0 * std::log10(inTarget / inInterferer);
    const double tirOut = 10.0 * std::log10(outTarget / outInterferer);
    std::printf("mode 4, vad 1, bf 2, pf 1, ssl 1: target-to-interferer ratio %.1f dB in, %.1f dB out\n", tirIn,
                tirOut);
    // A gain of 6 dB means the energy ratio has grown about fourfold.
    EXPECT_GE(tirOut - tirIn, 6.0);
    // The localiser weighs the blocks by the detector: it points at the target.
    EXPECT_LE(std::fabs(vexal::ssl::angleDifference(engine.doa(0), 0.0f)), 10.0f);
}
