// Post-filters driven by voice activity and the parametric Wiener post-filter.
#include "ConfigTestSupport.h"
#include "SceneRecording.h"
#include "VoiceActivitySupport.h"
#include "vexal/Params.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/mode/PFAlgorithm.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/pf/PWFPF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using testsupport::errorOf;
using testsupport::paramsFrom;
using vexal::ComplexMatrix;
using vexal::Vector;
using vexal::mode::PFAlgorithm;
using vexal::mode::VADAlgorithm;

namespace {

// Holders of a pilot detector and a post-filter; the pilot values set each
// block's speech probability.
struct Chain {
    // The pilots vector is pointed at this array once, in the constructor; afterwards run() merely
    // changes the numbers here to steer the detector.
    float values[2] = {0.0f, 0.0f};
    Vector pilots{2, true};
    // Members are destroyed in reverse order, so the post-filter goes before the detector it was
    // given, and both go before the parameters and pilots. Keep this order when adding members.
    std::unique_ptr<vexal::Params> params;
    std::unique_ptr<VADAlgorithm> vad;
    std::unique_ptr<PFAlgorithm> pf;

    explicit Chain(const std::string& conf)
    {
        pilots.setData(values);
        // The text of conf comes last and has to bring its own line ends; it chooses the
        // post-filter and its settings.
        params = paramsFrom("nummics = 2\nnumouts = 2\nnumpilots = 2\nvad_algorithm = 3\n" + conf);
        vad.reset(new VADAlgorithm(params.get(), 160, &pilots));
        pf.reset(new PFAlgorithm(params.get(), vad.get()));
    }

    // Gain on channel c of a block of ones per channel level.
    float run(float prob, float level0 = 1.0f, float level1 = 1.0f, int c = 0)
    {
        // Both pilots get the same value, so the two channels are judged to have the same speech
        // probability.
        values[0] = values[1] = prob;
        ComplexMatrix block(2, 160);
        for (int k = 0; k < 160; ++k) {
            block.set(0, k, level0, 0.0f);
            block.set(1, k, level1, 0.0f);
        }
        pf->process(&block);
        // Bin 9 stands for the whole row, as each row was filled with one level. Dividing by that
        // level gives the gain, so a level must not be 0.
        return block.get(c, 9).re / (c == 0 ? level0 : level1);
    }
};

}  // namespace

TEST(VADPF, GateReachesExactlyItsLevelAfterTheTimeOut)
{
    struct Case {
        std::string conf;
        // Number of quiet blocks that still pass: 0.05 s gives 5, so a block counts as 10 ms, and
        // 0.005 s gives 0. The 1000000 lies beyond the blocks run here, so a gain of 1 is expected
        // throughout. Where conf sets no pf_level, 0.3 is expected.
        int timeout;
        float level;
    };
    const Case cases[] = {
        {"pf_algorithm = 1\npf_timeout = 0.05\n", 5, 0.3f},
        {"pf_algorithm = 1\npf_timeout = 1.0\npf_level = 0.1\n", 100, 0.1f},
        {"pf_algorithm = 1\npf_timeout = 0.005\n", 0, 0.3f},
        {"pf_algorithm = 1\npf_timeout = 0.05\npf_level = 1\n", 1000000, 1.0f},
    };
    for (const Case& c : cases) {
        Chain chain(c.conf);
        for (int b = 0; b < 200; ++b) {
            const float g = chain.run(0.2f);
            // Timed-out blocks carry exactly the level, both channels alike.
            ASSERT_EQ(g, b < c.timeout ? 1.0f : c.level) << c.conf << " block " << b;
        }
        // Speech opens the gate at once and restarts the hang-over.
        EXPECT_EQ(chain.run(0.5f), 1.0f) << c.conf;
        // One quiet block after speech passes again because the count has restarted; with a
        // time-out of 0 it is lowered immediately.
        EXPECT_EQ(chain.run(0.0f), c.timeout > 0 ? 1.0f : c.level) << c.conf;
    }
}

TEST(ExclusivePF, QuietChannelBelowTheOthersIsGatedLoudOneIsNot)
{
    // Mean bin power -10 dB and -30 dB: channel 1 lies 20 dB below the other.
    Chain chain("pf_algorithm = 2\npf_timeout = 0.03\n");
    // Levels are amplitudes, so the square root turns the wanted power into a level: 0.1 is -10 dB
    // and 0.001 is -30 dB.
    const float a0 = std::sqrt(0.1f), a1 = std::sqrt(0.001f);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(chain.run(0.0f, a0, a1, 1), 1.0f) << b;
    // The time-out of 0.03 s covers the three blocks above, so this fourth one is the first to be
    // lowered. The tolerance allows for rounding when the small level is divided out.
    EXPECT_NEAR(chain.run(0.0f, a0, a1, 1), 0.3f, 1e-6);
    EXPECT_EQ(chain.run(0.0f, a0, a1, 0), 1.0f);
    // Both equally quiet: each lies within pf_speech_minsnr of the other.
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(chain.run(0.0f, a1, a1, 1), 1.0f);
}

TEST(DominantPF, OnlyLockedChannelsAreGatedAfterTheWait)
{
    // A steady level through the start-up places the noise state there; the
    // same level afterwards is judged noise.
    Chain unlocked("pf_algorithm = 3\npf_timeout = 0.05\npf_wait = 0.2\n");
    // Both chains have the same settings and get the same input, so any difference between them
    // comes from the lock.
    Chain locked("pf_algorithm = 3\npf_timeout = 0.05\npf_wait = 0.2\n");
    for (int b = 0; b < 100; ++b) {
        EXPECT_EQ(unlocked.run(0.0f, 0.01f, 0.01f), 1.0f);
        EXPECT_EQ(locked.run(0.0f, 0.01f, 0.01f), 1.0f);
    }
    locked.pf->lock(0, nullptr);
    int firstGated = -1;
    for (int b = 0; b < 60; ++b) {
        EXPECT_EQ(unlocked.run(0.0f, 0.01f, 0.01f), 1.0f) << b;
        const float g = locked.run(0.0f, 0.01f, 0.01f);
        // Records the first lowered block and checks its gain once; later blocks do not overwrite
        // the index.
        if (g != 1.0f && firstGated < 0) {
            firstGated = b;
            EXPECT_NEAR(g, 0.3f, 1e-6);
        }
    }
    // pf_wait is 20 blocks: the 20th block after the lock is the first that may be gated.
    EXPECT_GE(firstGated, 19);
    EXPECT_LT(firstGated, 60);
    // Releasing channel 0 must take effect with the very next block.
    locked.pf->unlock(0);
    EXPECT_EQ(locked.run(0.0f, 0.01f, 0.01f), 1.0f);
}

TEST(PWFPF, UnlockedPassesBitForBitAndRefusesNegativeSettings)
{
    vexal::pf::PWFPF pf(2, 160, 0, 0.3f);
    // A fixed seed makes the noise the same in each run, so a failure can be repeated.
    testsupport::SeededNoise rng(4);
    ComplexMatrix block(2, 160), copy(2, 160);
    for (int b = 0; b < 20; ++b) {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 160; ++k)
                block.set(c, k, static_cast<float>(rng.gaussian()), static_cast<float>(rng.gaussian()));
        // The filter works in place, so the input has to be saved before each call.
        copy.copy(&block);
        pf.process(&block);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 160; ++k)
                ASSERT_EQ(std::memcmp(&block.data()[c][k], &copy.data()[c][k], sizeof(vexal::Complex)), 0);
    }
    EXPECT_EQ(errorOf([] { vexal::pf::PWFPF p(1, 160, -1, 0.3f); }), "vexal, PWFPF: Negative filter length: -1");
    EXPECT_EQ(errorOf([] { vexal::pf::PWFPF p(1, 160, 0, -0.5f); }),
              "vexal, PWFPF: Negative or undefined level: -0.500000");
    // The same refusal must come through when the level is read from the configuration and the
    // filter is built by PFAlgorithm.
    auto params = paramsFrom("numouts = 1\nnummics = 2\npf_algorithm = 4\npf_level = -1\n");
    VADAlgorithm vad(params.get(), 160, nullptr);
    EXPECT_EQ(errorOf([&] { PFAlgorithm h(params.get(), &vad); }), "vexal, PWFPF: Negative or undefined level: -1.000000");
}

TEST(PWFPF, LowersNoiseOnlyBlocksAndKeepsSpeechLevel)
{
    // Channel 0 carries the target and the noise at microphone 0; channel 1 the
    // noise alone at microphone 3, the interference the filter weighs against.
    testsupport::SceneSetup setup;
    setup.seconds = 12.0;
    setup.snrDb = 10.0f;
    setup.seed = 21;
    const testsupport::Scene scene = testsupport::makeScene(setup);
    testsupport::Scene noiseOnly = scene;
    // The two arrays are laid out differently: samples are interleaved by microphone, while noise
    // holds one microphone after another. Frame 2 of microphone 1 is at 2 * nummics + 1 in the
    // first and at frames + 2 in the second.
    for (int n = 0; n < scene.frames; ++n)
        for (int m = 0; m < scene.nummics; ++m)
            noiseOnly.samples[static_cast<size_t>(n) * scene.nummics + m] =
                scene.noise[static_cast<size_t>(m) * scene.frames + n];
    std::vector<std::vector<vexal::Complex>> noiseRows;
    // Copies the 160 bins of microphone 3 for each block, so that the later pass over the full
    // scene can look them up by block number. Both recordings have the same length, which keeps
    // the blocks in step.
    vadtest::forEachBlock(noiseOnly, [&](int, const ComplexMatrix* x) {
        noiseRows.emplace_back(x->data()[3], x->data()[3] + 160);
    });

    vexal::pf::PWFPF pf(2, 160, 0, 0.3f);
    // Without the lock the filter would pass everything unchanged, as the test before this one
    // shows.
    pf.lock(0, nullptr);
    ComplexMatrix pair(2, 160);
    double inSpeech = 0, outSpeech = 0, inNoise = 0, outNoise = 0;
    vadtest::forEachBlock(scene, [&](int b, const ComplexMatrix* x) {
        for (int k = 0; k < 160; ++k) {
            pair.set(0, k, x->get(0, k));
            pair.set(1, k, noiseRows[static_cast<size_t>(b)][static_cast<size_t>(k)]);
        }
        const float before = vexal::BLAS::rowPower(&pair, 0);
        pf.process(&pair);
        const float after = vexal::BLAS::rowPower(&pair, 0);
        // The first 50 blocks still go through the filter, so its state advances, but they do not
        // count in the sums.
        if (b < 50)
            return;
        // Blocks in which the target is active for just part of the time belong to neither sum.
        const double share = testsupport::Scene::activeShare(scene.targetOn, b, 160);
        if (share == 1.0) {
            inSpeech += before;
            outSpeech += after;
        } else if (share == 0.0) {
            inNoise += before;
            outNoise += after;
        }
    });
    // Ratios of summed power in dB: the noise limit of -1 dB means that at most about 79% of the
    // power remains, and the speech limit of 2 dB allows a factor between about 0.63 and 1.58.
    const double speechDb = 10.0 * std::log10(outSpeech / inSpeech);
    const double noiseDb = 10.0 * std::log10(outNoise / inNoise);
    std::printf("Wiener post-filter: speech %.2f dB, noise-only %.2f dB\n", speechDb, noiseDb);
    EXPECT_LE(std::fabs(speechDb), 2.0);
    EXPECT_LE(noiseDb, -1.0);
}
