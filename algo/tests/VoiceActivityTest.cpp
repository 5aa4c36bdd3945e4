// Two-state model, voice activity detectors and the mask beamformer.
#include "ConfigTestSupport.h"
#include "SceneRecording.h"
#include "VoiceActivitySupport.h"
#include "vexal/Params.h"
#include "vexal/bf/MaskPF.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/mode/BFAlgorithm.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/vad/CHMM.h"
#include "vexal/vad/NNMask.h"
#include "vexal/vad/SRPPHATVAD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using testsupport::errorOf;
using testsupport::paramsFrom;
using vexal::ComplexMatrix;
using vexal::Vector;
using vexal::mode::VADAlgorithm;
using vexal::vad::CHMM;

namespace {

// Parameters of both model states at one moment: index 0 is the noise state, index 1 the target
// state.
struct Gaussians {
    float mu0, var0, mu1, var1;
};

// Copies the values out, so a snapshot taken before an update can be compared with one taken after
// it.
Gaussians gaussiansOf(const CHMM& hmm)
{
    Gaussians g{};
    hmm.gaussian(0, &g.mu0, &g.var0);
    hmm.gaussian(1, &g.mu1, &g.var1);
    return g;
}

}  // namespace

// Pins one update from the default model to hand-computed numbers. They fit default means 20 and
// 50 with both variances 400: the predicted prior of state 1 is 0.58, and at x = 50 the likelihood
// ratio is exp(30² / 800) = 3.08, so the odds are 0.58 / 0.42 * 3.08 = 4.25 and the posterior is
// 0.81.
TEST(CHMM, FirstStepsMatchTheWorkedValues)
{
    struct Case {
        float x;
        float post0, post1;
    };
    const Case cases[] = {{50.0f, 0.1903f, 0.8097f}, {20.0f, 0.6905f, 0.3095f}};
    for (const Case& c : cases) {
        // A fresh model for each case, because update() also moves the means, variances and
        // transitions.
        CHMM hmm;
        const float* post = hmm.update(c.x);
        EXPECT_NEAR(post[0], c.post0, 1e-4) << c.x;
        EXPECT_NEAR(post[1], c.post1, 1e-4) << c.x;
    }
    CHMM hmm;
    hmm.update(50.0f);
    const Gaussians g = gaussiansOf(hmm);
    // The expected shifts fit a learning rate of 0.01 weighted by the posterior: mu0 moves by 0.01
    // * 0.1903 * (50 - 20) = 0.057. State 1 already sits on the observation, so its mean stays and
    // its variance shrinks.
    EXPECT_NEAR(g.mu0, 20.057f, 1e-3);
    EXPECT_NEAR(g.mu1, 50.0f, 1e-3);
    EXPECT_NEAR(g.var0, 400.95f, 1e-2);
    EXPECT_NEAR(g.var1, 396.76f, 1e-2);
    // Both rows still sum to 1 after the update: 0.5998 + 0.4002 and 0.3980 + 0.6020.
    EXPECT_NEAR(hmm.transition(0, 0), 0.5998f, 1e-4);
    EXPECT_NEAR(hmm.transition(0, 1), 0.4002f, 1e-4);
    EXPECT_NEAR(hmm.transition(1, 0), 0.3980f, 1e-4);
    EXPECT_NEAR(hmm.transition(1, 1), 0.6020f, 1e-4);
}

// The steps share one model and build on each other, so their order matters: the second check
// needs the target mean left at 33 by the first.
TEST(CHMM, SettersApplyFloorsDistanceAndRowRules)
{
    CHMM hmm;
    // Target mean below noise mean + minSNR moves up to that distance.
    hmm.setGaussian(0, 30.0f, 10.0f);
    hmm.setGaussian(1, 31.0f, 10.0f);
    // 31 lies less than 3 above the noise mean of 30, so 30 + 3 = 33 is stored.
    EXPECT_FLOAT_EQ(gaussiansOf(hmm).mu1, 33.0f);
    // Moving the noise state never moves the target.
    hmm.setGaussian(0, 40.0f, 10.0f);
    // The noise mean is now above the target mean, and the distance rule still does not act: it is
    // applied when state 1 is set, not when state 0 is.
    EXPECT_FLOAT_EQ(gaussiansOf(hmm).mu1, 33.0f);
    // A variance below the floor stores the floor; a new floor alone changes nothing.
    hmm.setGaussian(0, 40.0f, 1.0f);
    EXPECT_FLOAT_EQ(gaussiansOf(hmm).var0, 4.0f);
    hmm.setMinVar(0, 9.0f);
    // The stored variance of 4 is now below the new floor of 9 and stays as it was.
    EXPECT_FLOAT_EQ(gaussiansOf(hmm).var0, 4.0f);

    // The a values go into setTransition() row by row; the e values are what transition() must
    // return.
    struct Case {
        float a00, a01, a10, a11;
        float e00, e01, e10, e11;
    };
    // Each row is scaled to sum to 1, so {3, 1} becomes {0.75, 0.25}. An all-zero row has no sum
    // to divide by and becomes even, and a certain row is held at 0.99 and 0.01 so that neither
    // state becomes unreachable.
    const Case cases[] = {
        {1, 0, 0, 1, 0.99f, 0.01f, 0.01f, 0.99f},
        {0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f},
        {3, 1, 1, 3, 0.75f, 0.25f, 0.25f, 0.75f},
    };
    for (const Case& c : cases) {
        hmm.setTransition(c.a00, c.a01, c.a10, c.a11);
        EXPECT_FLOAT_EQ(hmm.transition(0, 0), c.e00);
        EXPECT_FLOAT_EQ(hmm.transition(0, 1), c.e01);
        EXPECT_FLOAT_EQ(hmm.transition(1, 0), c.e10);
        EXPECT_FLOAT_EQ(hmm.transition(1, 1), c.e11);
    }
}

// Covers the two ends of adaptation: an observation that tells the states apart by nothing, and a
// forgetting factor of 1 that stops learning.
TEST(CHMM, FarObservationKeepsThePredictedPriorAndFrozenModelOnlyTracks)
{
    CHMM hmm;
    // Both emissions floor at 2^-52: the posterior is the prior through the transitions.
    const float* post = hmm.update(1e6f);
    // Equal emissions cancel when the posterior is normalised, which leaves 0.04 + 0.54 = 0.58.
    // Without the floor both emissions would underflow to zero and the division would have no
    // valid result.
    EXPECT_NEAR(post[1], 0.1f * 0.4f + 0.9f * 0.6f, 1e-6);

    CHMM frozen;
    // With a factor of 1 the old statistics keep their full weight, so a new observation adds
    // nothing to them.
    frozen.setForget(1.0f);
    const Gaussians before = gaussiansOf(frozen);
    const float* p = frozen.update(50.0f);
    // The value is copied because p points at the model's own storage, which the next update()
    // overwrites.
    const float first = p[1];
    frozen.update(20.0f);
    // The returned pointer shows the newest values; the model itself stands still.
    EXPECT_NE(p[1], first);
    const Gaussians after = gaussiansOf(frozen);
    // Exact comparison on purpose: a frozen model must not drift even by a rounding error.
    EXPECT_EQ(before.mu0, after.mu0);
    EXPECT_EQ(before.var1, after.var1);
    EXPECT_FLOAT_EQ(frozen.transition(0, 1), 0.4f);
}

// Feeds 20 runs of 50 observations, even runs low and odd runs high, and expects the model to
// learn both levels and follow each switch.
TEST(CHMM, TwoLevelDataGivesTheStateSequence)
{
    // Alternating runs around 30 dB and 60 dB with a little jitter.
    testsupport::SeededNoise rng(3);
    CHMM hmm;
    int wrong = 0, total = 0;
    for (int run = 0; run < 20; ++run) {
        const bool high = run % 2 == 1;
        for (int i = 0; i < 50; ++i) {
            const float x = (high ? 60.0f : 30.0f) + static_cast<float>(2.0 * rng.gaussian());
            const float p = hmm.update(x)[1];
            // The first low and the first high run are left for learning, and the first three
            // observations after each switch may still lag. That leaves 18 runs of 47
            // observations, 846 decisions.
            if (run >= 2 && i >= 3) {
                ++total;
                wrong += (p >= 0.5f) != high;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << total;
    float mu0 = 0, mu1 = 0;
    // A null pointer tells gaussian() that the variance is not wanted.
    hmm.gaussian(0, &mu0, nullptr);
    hmm.gaussian(1, &mu1, nullptr);
    EXPECT_NEAR(mu0, 30.0f, 3.0f);
    EXPECT_NEAR(mu1, 60.0f, 3.0f);
}

TEST(DominantVAD, StartUpReportsFixedProbabilityThenFollowsTheModel)
{
    auto p = paramsFrom("nummics = 2\nvad_algorithm = 2\n");
    // The dominance detector works from the spectra alone, so no pilot vector is passed.
    VADAlgorithm vad(p.get(), 160, nullptr);
    EXPECT_EQ(vad.delay(), 5);
    EXPECT_EQ(vad.numOuts(), 1);
    ComplexMatrix block(2, 160);
    // A single bin of magnitude 1 in one microphone gives a constant level; the block is reused
    // unchanged during start-up.
    block.set(0, 3, 1.0f, 0.0f);
    for (int b = 0; b < 100; ++b) {
        vad.process(&block);
        ASSERT_NEAR(vad.prob(0), 0.8f, 1e-5) << b;
        // The detector has one output, yet index 3 is answered too, with the same fixed value for
        // any bin asked here.
        ASSERT_FLOAT_EQ(vad.binProb(3, 77), 0.8f);
    }
    // The start-up level is the noise state's mean: the same level is not speech,
    // a level 30 dB higher soon is.
    vad.process(&block);
    EXPECT_LT(vad.prob(0), 0.5f);
    // An amplitude of 31.6 is 20 * log10(31.6) = 30 dB above the start-up amplitude of 1.
    block.set(0, 3, 31.6f, 0.0f);
    // Twenty blocks are well beyond the 5 blocks of delay, so the decision read afterwards belongs
    // to a loud block.
    for (int b = 0; b < 20; ++b)
        vad.process(&block);
    EXPECT_GT(vad.prob(0), 0.5f);
}

// Scores the whole chain of analyser, detector and delay compensation against the labels of a
// generated scene.
TEST(DominantVAD, FrameAccuracyAtTenDecibels)
{
    testsupport::SceneSetup setup;
    setup.seconds = 20.0;
    setup.snrDb = 10.0f;
    setup.seed = 11;
    setup.target.seed = 5;
    const testsupport::Scene scene = testsupport::makeScene(setup);
    auto p = paramsFrom("vad_algorithm = 2\n");
    VADAlgorithm vad(p.get(), 160, nullptr);
    const std::vector<float> probs = vadtest::runDetector(scene, &vad);
    // The first 100 blocks are skipped because they carry the fixed 0.8, which would count as
    // speech whatever the label says. The detector's own delay shifts the labels, so the decision
    // of block 105 is compared with the label of block 100.
    const vadtest::Rates r = vadtest::rates(scene, probs, scene.targetOn, vad.delay(), 100);
    std::printf("dominance VAD at +10 dB: frame accuracy %.1f %%\n", 100.0 * r.accuracy);
    EXPECT_GE(r.accuracy, 0.90);
}

// The same scene settings are used with the source at four azimuths while the look stays at 0
// degrees, so the direction accounts for the difference in the result.
TEST(SRPPHATVAD, DetectsTheLookSectorAndRejectsASourceNinetyDegreesAway)
{
    struct Case {
        float azimuth;
        bool inSector;
    };
    const Case cases[] = {{0.0f, true}, {10.0f, true}, {90.0f, false}, {-90.0f, false}};
    for (const Case& c : cases) {
        testsupport::SceneSetup setup;
        setup.seconds = 10.0;
        setup.snrDb = 10.0f;
        setup.target.azimuth = c.azimuth;
        setup.target.seed = 9;
        const testsupport::Scene scene = testsupport::makeScene(setup);
        auto p = paramsFrom("vad_algorithm = 1\nbf_look = 0\n");
        VADAlgorithm vad(p.get(), 160, nullptr);
        const std::vector<float> probs = vadtest::runDetector(scene, &vad);
        // Rejection shows up in the detection rate and not in the false alarms: a source at 90
        // degrees is still labelled active, and the detector has to judge those active blocks as
        // not speech.
        const vadtest::Rates r = vadtest::rates(scene, probs, scene.targetOn, vad.delay(), 200);
        std::printf("SRP-PHAT VAD, source at %.0f: active frames judged speech %.1f %%\n", c.azimuth,
                    100.0 * r.detection);
        if (c.inSector)
            EXPECT_GE(r.detection, 0.85) << c.azimuth;
        else
            EXPECT_LE(r.detection, 0.15) << c.azimuth;
    }
}

TEST(SRPPHATVAD, RefusesSettingsItCannotTake)
{
    struct Case {
        std::string conf;
        std::string error;
    };
    // An empty error text means that the settings must be accepted. The messages print floats in
    // fixed notation, which is why 1e9 appears written out in full.
    const Case cases[] = {
        {"ssl_f_low = 5000\nssl_f_high = 1000\n", "vexal, SRPPHATVAD: Frequency band out of range: 5000, 1000"},
        {"ssl_f_high = 9000\n", "vexal, SRPPHATVAD: Frequency band out of range: 100, 9000"},
        {"ssl_elevation = 95\n", "vexal, SRPPHATVAD: Elevation out of [-90, 90]: 95.000000"},
        {"vad_forget = -0.5\n", "vexal, SRPPHATVAD: Smoothing out of [0, 1]: -0.500000"},
        {"vad_target_radius = 0\n", "vexal, SRPPHATVAD: Target radius out of (0, 180]: 0.000000"},
        {"vad_target_radius = 1e9\n", "vexal, SRPPHATVAD: Target radius out of (0, 180]: 1000000000.000000"},
        // The configuration reader refuses an empty grid before the detector sees it.
        {"ssl_numscans = 0\n", "vexal, Params: ssl_numscans too small: 0, at least 1"},
        {"vad_target_radius = 25\n", ""},
    };
    for (const Case& c : cases) {
        // Parsing happens inside the callable as well, so errors of the configuration reader are
        // caught along with those of the detector.
        EXPECT_EQ(errorOf([&] {
                      auto p = paramsFrom("vad_algorithm = 1\n" + c.conf);
                      VADAlgorithm vad(p.get(), 160, nullptr);
                  }),
                  c.error)
            << c.conf;
    }
}

// Checks angle wrapping, then calls lock() with lengths that cannot be used directly as a number
// of past blocks.
TEST(SRPPHATVAD, LookWrapsAndKeywordLengthsStayInsideTheHistory)
{
    auto p = paramsFrom("vad_algorithm = 1\n");
    vexal::vad::SRPPHATVAD vad(p.get());
    vad.setLook(0, 190.0f);
    // 190 - 360 = -170. The look was set through index 0 and is read back through index 3, so both
    // share one direction.
    EXPECT_FLOAT_EQ(vad.look(3), -170.0f);

    testsupport::SceneSetup setup;
    setup.seconds = 3.0;
    setup.snrDb = 10.0f;
    const testsupport::Scene scene = testsupport::makeScene(setup);
    // Fills the history with real blocks first; the returned probabilities are not needed.
    vadtest::runDetector(scene, &vad);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting NaN or 1e30 to an integer is undefined in C++, so a length has to be bounded
    // before it becomes an index. The other values cover negative, zero, fractional and long
    // requests.
    const float lengths[] = {-3.0f, 0.0f, 0.5f, 1.0f, 40.0f, 150.0f, 1e30f, nan};
    for (float kw : lengths) {
        vad.lock(0, &kw);
        ComplexMatrix block(7, 160);
        block.set(0, 10, 1.0f, 0.0f);
        vad.process(&block);
        EXPECT_TRUE(std::isfinite(vad.binProb(0, 0))) << kw;
    }
    // A null length is accepted too; the call just has to return.
    vad.lock(0, nullptr);
}

// The pilot detector passes on values owned by the host, while the mask detector without a
// loadable model reports zero.
TEST(PilotAndMaskVAD, ReportHostValuesOrZero)
{
    float values[2] = {0.2f, 0.9f};
    Vector pilots(2, true);
    // The vector refers to the array and takes no copy, so values must outlive it. Later writes to
    // the array are seen by the detector with no call to process() in between.
    pilots.setData(values);
    auto p = paramsFrom("nummics = 2\nnumouts = 2\nnumpilots = 2\nvad_algorithm = 3\n");
    VADAlgorithm pilot(p.get(), 160, &pilots);
    EXPECT_FLOAT_EQ(pilot.binProb(1, 40), 0.9f);
    values[0] = 0.7f;
    values[1] = 0.1f;
    EXPECT_FLOAT_EQ(pilot.binProb(1, 40), 0.1f);
    EXPECT_NEAR(pilot.prob(0), 0.7f, 1e-5);

    auto q = paramsFrom("nummics = 2\nnumouts = 2\nnumpilots = 2\nvad_algorithm = 100\nvad_model_base = /nowhere\n");
    VADAlgorithm mask(q.get(), 160, &pilots);
    ComplexMatrix block(2, 160);
    // The input is not silent, so the zeros below come from the absent model and not from an empty
    // block.
    block.fill(1.0f, 0.0f);
    mask.process(&block);
    EXPECT_EQ(mask.prob(0), 0.0f);
    EXPECT_EQ(mask.prob(1), 0.0f);

    // Other bin counts are refused where the detector is built.
    EXPECT_EQ(errorOf([&] { vexal::vad::NNMask m("", 2, nullptr, 320); }), "vexal, NNMask: Block of 160 bins required: 320");
}

TEST(MaskPF, ScalesTheDelayedBlockWithoutRunningTheDetectorAgain)
{
    // Dominance detector: 5 blocks of delay and 100 start-up blocks at 0.8. Run
    // as the mode does (detector, then beamformer): if the beamformer ran the
    // detector too, its start-up would end after 50 blocks.
    auto p = paramsFrom("nummics = 2\nvad_algorithm = 2\nbf_algorithm = 2\n");
    VADAlgorithm vad(p.get(), 160, nullptr);
    // The beamformer takes its delay from the detector, so that each block is scaled by the
    // probability that belongs to it.
    vexal::mode::BFAlgorithm bf(p.get(), &vad);
    EXPECT_EQ(bf.delay(), 5);
    ComplexMatrix in(2, 160), out(1, 160);
    for (int b = 0; b < 100; ++b) {
        in.fill(static_cast<float>(b + 1), 0.0f);
        vad.process(&in);
        bf.process(&in, &out);
        // Block b was filled with b + 1 and comes out 5 blocks later, so output b is 0.8 * (b -
        // 4): at b = 7 it is block 2, filled with 3, giving 2.4. Before block 5 the delay line
        // still holds zeros.
        const float expected = b < 5 ? 0.0f : 0.8f * static_cast<float>(b - 4);
        ASSERT_FLOAT_EQ(out.get(0, 17).re, expected) << b;
    }
    in.fill(100.0f, 0.0f);
    vad.process(&in);
    // This is the detector's 101st run, the first one after start-up, so the fixed value must be
    // gone.
    EXPECT_NE(vad.prob(0), 0.8f);

    // Pilot detector: no delay, output row i is input row i times pilot i.
    float values[2] = {0.25f, 0.5f};
    Vector pilots(2, true);
    pilots.setData(values);
    auto q = paramsFrom("nummics = 3\nnumouts = 2\nnumpilots = 2\nvad_algorithm = 3\nbf_algorithm = 2\n");
    VADAlgorithm pilot(q.get(), 160, &pilots);
    vexal::bf::MaskPF mask(&pilot);
    ComplexMatrix in3(3, 160), out2(2, 160);
    for (int m = 0; m < 3; ++m)
        for (int k = 0; k < 160; ++k)
            in3.set(m, k, static_cast<float>(m + 1), -2.0f);
    // Row 0 gives 1 * 0.25 and row 1 gives 2 * 0.5 with imaginary part -2 * 0.5. The third
    // microphone has no output and is left out.
    mask.process(&in3, &out2);
    EXPECT_FLOAT_EQ(out2.get(0, 5).re, 0.25f);
    EXPECT_FLOAT_EQ(out2.get(1, 5).re, 1.0f);
    EXPECT_FLOAT_EQ(out2.get(1, 5).im, -1.0f);

    // More outputs than microphone rows are refused.
    auto r = paramsFrom("nummics = 2\nnumouts = 3\nnumpilots = 3\nvad_algorithm = 3\nbf_algorithm = 2\n");
    float three[3] = {1, 1, 1};
    Vector pilots3(3, true);
    pilots3.setData(three);
    // The detector itself accepts three outputs on two microphones; the refusal comes when the
    // beamformer is built, since output 2 would have no input row to scale.
    VADAlgorithm wide(r.get(), 160, &pilots3);
    EXPECT_EQ(errorOf([&] { vexal::mode::BFAlgorithm b(r.get(), &wide); }),
              "vexal, MaskPF: No. of outputs exceeds no. of mics: 3, 2");
}
