/*
 * Drives whole engines block by block over generated noise and two-talker recordings, collects the
 * interleaved output and judges it by energy ratios. The mode 9 tests cover refused
 * configurations, the pairing of two outputs with the outer microphones, and the content of four
 * outputs. The last test runs mode 4 and steers the separation with pilots set before each block.
 * For separation, the outputs and the dry talkers pass through the same kind of subband analyser,
 * and the share of each talker in each output is summed over selected bins. Only the final blocks
 * are scored, which leaves the adaptive filters time to settle.
 */
#include "ModeTestSupport.h"
#include "SeparationRecording.h"
#include "vexal/Vexal.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/transform/PPFBankAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace modetest;

namespace {

// With these processing stages set to 0, an output can be compared sample by sample with a delayed
// input. Tests append their own lines, so the final newline is needed.
const std::string kMultistream =
    "mode = 9\nhpf_power = 0\ninit_time = 0\naec_algorithm = 0\nagc_algorithm = 0\nnumrefs = 0\n";

// Returns the output of all channels, still interleaved. The value numchs must be the engine's
// input channel count, as it sets the step through the input; a trailing partial block is not
// processed. The engine keeps its state, so a second call would continue the stream.
std::vector<float> run(vexal::Vexal& engine, const std::vector<float>& in, int numchs)
{
    std::vector<float> out, block(static_cast<size_t>(engine.outputBufferSize()));
    const size_t step = static_cast<size_t>(engine.inputBlockSize()) * numchs;
    for (size_t start = 0; start + step <= in.size(); start += step) {
        engine.process(in.data() + start, block.data());
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// SNR (dB) of output channel c against input channel m delayed by the engine's delay.
double snrAgainst(const std::vector<float>& out, int outchs, int c, const std::vector<float>& in, int inchs, int m,
                  int delay)
{
    double sig = 0.0, err = 0.0;
    const int frames = static_cast<int>(out.size()) / outchs;
    // Skips the delay and another 800 frames (50 ms at 16 kHz) of start-up, which also keeps i -
    // delay from going negative.
    for (int i = delay + 800; i < frames; ++i) {
        const double ref = in[static_cast<size_t>(i - delay) * inchs + m];
        // A plain difference without gain matching, so a level change counts as error: an output
        // at 0.9 times the input leaves 0.1 of it, which is 20 dB.
        const double d = out[static_cast<size_t>(i) * outchs + c] - ref;
        sig += ref * ref;
        err += d * d;
    }
    return 10.0 * std::log10(sig / err);
}

}  // namespace

TEST(MultistreamMode, ConstructionErrors)
{
    struct Case {
        std::string conf;
        std::string error;
    };
    const Case cases[] = {
        {"nummics = 1\nnumouts = 2\n", "vexal, MultistreamModeNormalBlock: at least 2 mics required: 1"},
        {"nummics = 3\nnumouts = 1\n", "vexal, MultistreamModeNormalBlock: 2, 3 or 4 outputs required: 1"},
        {"nummics = 3\nnumouts = 5\n", "vexal, MultistreamModeNormalBlock: 2, 3 or 4 outputs required: 5"},
        {"nummics = 3\nnumouts = 2\nblock_size = 0.03\n",
         "vexal, MultistreamModeNormalBlock: 0.01 and 0.02 block size required: 0.030000"},
    };
    for (const Case& c : cases) {
        // Parsing stays outside errorOf, since it is the engine's constructor that has to refuse
        // these settings.
        auto p = paramsFrom(kMultistream + c.conf);
        EXPECT_EQ(errorOf([&] { vexal::Vexal v(*p); }), c.error) << c.conf;
    }
}

TEST(MultistreamMode, PairStreamsComeFromTheFirstAndTheLastMicrophone)
{
    const int mics = 3;
    std::mt19937 gen(4);
    std::normal_distribution<float> g(0.0f, 0.1f);
    // Every sample of every channel is drawn independently, so an output can match one microphone
    // only.
    std::vector<float> in(static_cast<size_t>(16000) * mics);
    for (float& v : in)
        v = g(gen);
    for (const char* block : {"block_size = 0.01\n", "block_size = 0.02\n"}) {
        auto p = paramsFrom(kMultistream + "nummics = 3\nnumouts = 2\nbf_algorithm = 0\n" + block);
        vexal::Vexal engine(*p);
        EXPECT_EQ(engine.doa(0), 0.0f);
        const std::vector<float> out = run(engine, in, mics);
        const int delay = engine.delay();
        EXPECT_GT(snrAgainst(out, 2, 0, in, mics, 0, delay), 20.0) << block;
        EXPECT_GT(snrAgainst(out, 2, 1, in, mics, 2, delay), 20.0) << block;
        // The middle microphone must not match. Against independent noise of equal level the error
        // has twice the signal's energy, which gives about -3 dB.
        EXPECT_LT(snrAgainst(out, 2, 1, in, mics, 1, delay), 3.0) << block;
    }
}

namespace {

// Splits interleaved audio into spectra indexed by channel, block and bin. One analyser runs over
// the whole signal because it carries its history from block to block; a remainder shorter than
// 160 frames is dropped.
std::vector<testsupport::SubbandSequence> analyseChannels(const std::vector<float>& x, int numchs)
{
    vexal::transform::PPFBankAnalyzer ana(numchs, 160);
    vexal::ComplexMatrix spectra(numchs, 160);
    std::vector<testsupport::SubbandSequence> seq(static_cast<size_t>(numchs));
    for (size_t start = 0; start + 160u * numchs <= x.size(); start += 160u * numchs) {
        ana.analyze(x.data() + start, &spectra);
        for (int c = 0; c < numchs; ++c) {
            std::vector<std::complex<double>> row(160);
            for (int f = 0; f < 160; ++f)
                row[static_cast<size_t>(f)] = {spectra.get(c, f).re, spectra.get(c, f).im};
            seq[static_cast<size_t>(c)].push_back(row);
        }
    }
    return seq;
}

}  // namespace

TEST(MultistreamMode, FourOutputsCarryTwoSeparatedStreamsTheKeywordStreamAndTheProbability)
{
    testsupport::TwoTalkerSetup setup;
    // These positions have to agree with the miccoor lines in the configuration below.
    setup.mics = {{0.0f, -0.04f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.04f, 0.0f}};
    setup.seconds = 12.0;
    const testsupport::TwoTalkerRecording rec = testsupport::makeTwoTalkers(setup);
    auto p = paramsFrom(kMultistream + "nummics = 3\nnumouts = 4\nbf_algorithm = 402\nbf_level = 2\nvad_algorithm = 1\n"
                                       "miccoor = \n0 -0.04 0\n0 0 0\n0 0.04 0\n");
    vexal::Vexal engine(*p);
    ASSERT_EQ(engine.numOuts(), 4);
    const std::vector<float> out = run(engine, rec.mixture, 3);
    const int frames = static_cast<int>(out.size()) / 4;
    // Channel 4: one probability per block, the detector's.
    for (int b = 0; b < frames / 160; ++b) {
        // The probability sits at index 3 of each frame. The first frame of the block gives the
        // reference value, and the loop below requires it to be repeated in all 160 frames.
        const float p0 = out[static_cast<size_t>(b) * 160 * 4 + 3];
        ASSERT_GE(p0, 0.0f);
        ASSERT_LE(p0, 1.0f);
        for (int i = 0; i < 160; ++i)
            ASSERT_EQ(out[(static_cast<size_t>(b) * 160 + i) * 4 + 3], p0) << b;
    }
    // Streams 1 and 2 hold one talker each; stream 3 (the keyword beamformer before any
    // lock) holds both.
    std::vector<float> streams(static_cast<size_t>(frames) * 3);
    // Leaves out the fourth channel, which holds a probability and not audio.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 3; ++c)
            streams[static_cast<size_t>(i) * 3 + c] = out[static_cast<size_t>(i) * 4 + c];
    const auto seq = analyseChannels(streams, 3);
    const auto dry0 = analyseChannels(rec.dry[0], 1), dry1 = analyseChannels(rec.dry[1], 1);
    double e[3][2] = {};
    const int blocks = static_cast<int>(seq[0].size());
    // Every eighth bin from 4 to 156, 20 bins in all, is enough for the sums. The range passed on
    // covers the last 300 blocks, or 3 of the 12 seconds.
    for (int f = 4; f < 160; f += 8) {
        const auto ex = testsupport::explainedEnergies({&seq[0], &seq[1], &seq[2]}, dry0[0], dry1[0], f, blocks - 300,
                                                       blocks, 24);
        for (int c = 0; c < 3; ++c) {
            e[c][0] += ex[static_cast<size_t>(c)].e0;
            e[c][1] += ex[static_cast<size_t>(c)].e1;
        }
    }
    const double sir0 = 10.0 * std::log10(e[0][0] / e[0][1]), sir1 = 10.0 * std::log10(e[1][0] / e[1][1]);
    const double sir2 = 10.0 * std::log10(e[2][0] / e[2][1]);
    std::printf("stream SIRs (talker 0 over talker 1): %.1f %.1f %.1f dB\n", sir0, sir1, sir2);
    // Separation may put either talker on either stream, so only the relation is tested. Ratios of
    // 10 and -8 dB pass with a difference of 18 and a negative product; 20 and 2 dB differ by as
    // much but favour the same talker and fail.
    EXPECT_GT(std::fabs(sir0 - sir1), 15.0);
    EXPECT_LT(sir0 * sir1, 0.0);
    EXPECT_LT(std::fabs(sir2), 6.0);
}

TEST(PilotIVA, OutputZeroHoldsThePilotedTalker)
{
    testsupport::TwoTalkerSetup setup;
    setup.mics = {{0.0f, -0.025f, 0.0f}, {0.0f, 0.025f, 0.0f}};
    setup.seconds = 15.0;
    const testsupport::TwoTalkerRecording rec = testsupport::makeTwoTalkers(setup);
    // Each pilot follows the share of one talker in the block (oracle activity); swapping
    // the pilots must swap the talkers on the outputs.
    for (int first : {0, 1}) {
        auto p = paramsFrom(
            "mode = 4\nhpf_power = 0\ninit_time = 0\naec_algorithm = 0\nagc_algorithm = 0\nnummics = 2\nnumrefs = 0\n"
            "numouts = 2\nnumpilots = 2\npilots_as_audio = 0\nvad_algorithm = 3\nbf_algorithm = 501\n");
        // A new engine for each pilot order, so that the second pass cannot profit from filters
        // adapted in the first.
        vexal::Vexal engine(*p);
        std::vector<float> out, block(static_cast<size_t>(engine.outputBufferSize()));
        for (int start = 0; start + 160 <= rec.frames; start += 160) {
            double e[2] = {0.0, 0.0};
            for (int s = 0; s < 2; ++s)
                for (int i = 0; i < 160; ++i)
                    e[s] += static_cast<double>(rec.dry[s][static_cast<size_t>(start + i)]) * rec.dry[s][static_cast<size_t>(start + i)];
            // Energies of 3 and 1 with first = 0 give pilots of 0.75 and 0.25. The small constant
            // prevents 0 / 0 in a silent block, where the pilots become 0 and 1.
            const float share = static_cast<float>(e[first] / (e[0] + e[1] + 1e-12));
            const float pilots[2] = {share, 1.0f - share};
            // Must come before process, so that the pilots describe the block being processed.
            engine.setPilots(pilots);
            engine.process(rec.mixture.data() + static_cast<size_t>(start) * 2, block.data());
            out.insert(out.end(), block.begin(), block.end());
        }
        const auto seq = analyseChannels(out, 2);
        const auto dry0 = analyseChannels(rec.dry[0], 1), dry1 = analyseChannels(rec.dry[1], 1);
        // Ordering the references by pilot instead of by talker lets the same checks serve both
        // passes: column 0 of e is the piloted talker each time.
        const auto& piloted = first == 0 ? dry0 : dry1;
        const auto& other = first == 0 ? dry1 : dry0;
        double e[2][2] = {};
        const int blocks = static_cast<int>(seq[0].size());
        for (int f = 4; f < 160; f += 8) {
            const auto ex = testsupport::explainedEnergies({&seq[0], &seq[1]}, piloted[0], other[0], f, blocks - 400,
                                                           blocks, 24);
            for (int c = 0; c < 2; ++c) {
                e[c][0] += ex[static_cast<size_t>(c)].e0;
                e[c][1] += ex[static_cast<size_t>(c)].e1;
            }
        }
        // The second ratio is turned round, so both are positive when each output holds its own
        // talker.
        const double sir0 = 10.0 * std::log10(e[0][0] / e[0][1]), sir1 = 10.0 * std::log10(e[1][1] / e[1][0]);
        std::printf("pilot on talker %d: output 0 holds it at %.1f dB, output 1 the other at %.1f dB\n", first, sir0,
                    sir1);
        // The piloted talker dominates output 0 (the mixture has them level), the other output 1.
        EXPECT_GT(sir0, 3.0) << first;
        // 3 dB means that the wanted talker has about twice the energy of the other.
        EXPECT_GT(sir1, 3.0) << first;
    }
}
