/*
 * Feeds generated signals to TestMode and checks the text report it prints when it is destroyed.
 * reportOf() drives most cases: it builds the mode from configuration text, processes blocks of
 * interleaved samples, then captures standard output around the destruction. The items listed in
 * test_items each contribute a report with rows per channel or per microphone pair, and the tests
 * look for exact rows or compare the full text. Signals are chosen so that rates, lags and
 * verdicts can be worked out by hand.
 */
#include "ConfigTestSupport.h"
#include "TestRecording.h"

#include "vexal/Params.h"
#include "vexal/mode/TestMode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using testsupport::errorOf;
using testsupport::paramsFrom;
using vexal::mode::TestMode;

namespace {

// A block is 16000 * 0.01 = 160 frames, the figure used throughout. Each case's lines come after
// these and may override them, as the ones setting numrefs or numouts do.
const std::string kBase = "fsin = 16000\nblock_size = 0.01\nnumrefs = 0\nnumouts = 1\nmode = 3\n";

// Runs the blocks through a test mode and returns what its destruction printed.
std::string reportOf(const std::string& conf, int blocks, const std::function<float(int, int)>& sample)
{
    auto p = paramsFrom(kBase + conf);
    EXPECT_TRUE(p);
    std::unique_ptr<TestMode> mode(new TestMode(p.get()));
    // Samples are interleaved with the microphones first and the references after them, so a
    // channel index c of nummics or more is a reference.
    const int numchs = p->nummics + p->numrefs;
    std::vector<float> block(static_cast<size_t>(160 * numchs));
    std::vector<float> out(static_cast<size_t>(160 * p->numouts));
    for (int b = 0; b < blocks; ++b) {
        for (int f = 0; f < 160; ++f)
            for (int c = 0; c < numchs; ++c)
                block[static_cast<size_t>(f * numchs + c)] = sample(c, b * 160 + f);
        mode->process(block.data(), out.data());
    }
    // Capturing starts only now, so the result holds what the destructor prints and nothing from
    // construction or processing.
    testing::internal::CaptureStdout();
    mode.reset();
    return testing::internal::GetCapturedStdout();
}

// The channels differ slightly in level and in the phase of a weak second tone. The sum stays
// within 0.31, far below the saturation level of 0.99.
float tone(int c, int n)
{
    return 0.3f * std::sin(0.07f * n) * (c == 0 ? 1.0f : 0.9f) + 0.01f * std::sin(1.3f * n + c);
}

TEST(TestModeConstruction, ItemListAndErrors)
{
    // The first row sets no test_items and still meets the bypass item, which wants as many
    // outputs as channels: 7 + 1 = 8 against 1. In the fourth, 0.02 s gives 320 bins, more than
    // the 160 frequency bounds.
    const struct {
        const char* conf;
        const char* error;
    } cases[] = {
        {"nummics = 7\nnumrefs = 1\n", "vexal, TestBypass: No. of outputs not match: 1, 8"},
        {"nummics = 2\ntest_items = 100,7\n", "vexal, TestMode: Unknown test item: 7"},
        {"nummics = 1\ntest_items = 104\n", "vexal, TestPhaseDiff: Two mics required at least: 1"},
        {"nummics = 2\nblock_size = 0.02\ntest_items = 105\n",
         "vexal, TestFreq: Too many bins for the frequency bounds: 320, at most 160"},
        {"nummics = 2\nnumouts = 2\ntest_items = 1,100\n", ""},
    };
    for (const auto& c : cases) {
        auto p = paramsFrom(kBase + c.conf);
        ASSERT_TRUE(p) << c.conf;
        // The lambda also destroys the mode, so a valid case prints its report; capturing keeps it
        // out of the test log.
        testing::internal::CaptureStdout();
        const std::string error = errorOf([&] { TestMode m(p.get()); });
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(error, c.error) << c.conf;
    }
    // A negative first entry: no items, nothing printed.
    EXPECT_EQ(reportOf("nummics = 2\ntest_items = -1,100\n", 3, tone), "");
}

// An item listed twice reports twice, and the separator stands only between reports, with none
// before the first or after the last.
TEST(TestModeReports, SeparatorsBetweenReportsAndRepeatedItems)
{
    const std::string out = reportOf("nummics = 2\ntest_items = 100,100\n", 2, tone);
    const std::string one = "Saturation Test\ntest_saturation_level = 0.990000\ntest_max_saturation_rate = 0.010000\n\n"
                            "Channel\t\tSaturation Rate\t\tResult\nMIC 0\t\t0.000000\t\tPASSED\nMIC 1\t\t0.000000\t\tPASSED\n";
    EXPECT_EQ(out, one + "\n----------------------------------------------\n\n" + one);
}

TEST(TestModeReports, SaturationCountsStrictlyAboveTheLevel)
{
    // Channel 0 sits exactly on the level, channel 1 just above it in 2 of 160 x 2 samples,
    // the reference above it in 1 % exactly (a rate equal to the maximum passes).
    const std::string out = reportOf("nummics = 2\nnumrefs = 1\nnumouts = 3\ntest_items = 100\n", 2, [](int c, int n) {
        if (c == 0)
            return 0.99f;
        // Hits fall at samples 5 and 165, so the rate is 2 / 320 = 0.00625, below the maximum of
        // 0.01.
        if (c == 1)
            return n % 160 == 5 ? 0.9901f : 0.0f;
        // Samples 0, 100, 200 and 300 are hit: 4 / 320 = 0.0125, above the maximum, hence FAILED.
        // The value is negative, so the level applies to the magnitude.
        return n % 100 == 0 ? -0.995f : 0.0f;
    });
    EXPECT_NE(out.find("MIC 0\t\t0.000000\t\tPASSED\n"), std::string::npos) << out;
    EXPECT_NE(out.find("MIC 1\t\t0.006250\t\tPASSED\n"), std::string::npos) << out;
    EXPECT_NE(out.find("REF 0\t\t0.012500\t\tFAILED\n"), std::string::npos) << out;
}

// The rate 0.02 is what one block in 50 gives and exceeds the maximum of 0.01, while the silent
// channel counts none.
TEST(TestModeReports, DiscontinuityOfConstantAndSilentChannels)
{
    const std::string out =
        reportOf("nummics = 2\ntest_items = 101\n", 50, [](int c, int) { return c == 0 ? 0.5f : 0.0f; });
    EXPECT_EQ(out, "Discontinuity Test\ntest_discontinuity_level = 3.000000\ntest_max_discontinuity_rate = 0.010000\n\n"
                   "Channel\t\tDiscontinuity Rate\tResult\nMIC 0\t\t0.020000\t\tFAILED\nMIC 1\t\t0.000000\t\tPASSED\n");
}

TEST(TestModeReports, PairItemsOnSilentInvertedAndOneSidedChannels)
{
    // Mic 1 is mic 0 inverted, mic 2 is silent, mic 3 is mic 0 at half level.
    const auto sample = [](int c, int n) {
        // Always tone(0, n), so the microphones are exact multiples of one signal: half level
        // gives an amplitude difference of 1 - 0.5 = 0.5, and inversion gives 0.
        const float x = tone(0, n);
        return c == 0 ? x : c == 1 ? -x : c == 2 ? 0.0f : 0.5f * x;
    };
    const std::string out = reportOf("nummics = 4\ntest_items = 102,103,104\n", 20, sample);
    for (const char* row : {"Similarity Test", "MIC 0,1\t\t1.000000\t\tFAILED", "MIC 0,2\t\t1.000000\t\tFAILED",
                            "MIC 2,3\t\t1.000000\t\tFAILED", "MIC 0,3\t\t1.000000\t\tFAILED",
                            // Amplitude: a silent channel against a live one is a difference of 1, either way round.
                            "MIC 0,2\t\t1.000000\t\tFAILED", "MIC 2,3\t\t1.000000\t\tFAILED",
                            "MIC 0,3\t\t0.500000\t\tFAILED", "MIC 0,1\t\t0.000000\t\tPASSED",
                            // Phase: no peak against a silent channel; an inverted channel is not aligned.
                            "MIC 0,3\t\t0\t\tPASSED", "MIC 0,2\t\t0\t\tFAILED", "MIC 1,2\t\t0\t\tFAILED"})
        EXPECT_NE(out.find(row), std::string::npos) << row << "\n" << out;
    // Only the phase item prints a bare integer, the others print six decimals, so this row can
    // only be its verdict on the inverted pair.
    EXPECT_EQ(out.find("MIC 0,1\t\t0\t\tPASSED"), std::string::npos) << out;
}

// With zero blocks the sample function is not called and the report comes from the initial state.
// No item may pass without data, and the echo item shows -75 instead of a figure.
TEST(TestModeReports, NothingProcessedFailsEveryVerdict)
{
    const std::string out = reportOf("nummics = 2\ntest_items = 100,101,102,103,104,105,200\n", 0, tone);
    EXPECT_EQ(out.find("PASSED"), std::string::npos) << out;
    EXPECT_NE(out.find("MIC 0\t\t0.000000\t\tFAILED"), std::string::npos) << out;
    EXPECT_NE(out.find("MIC 0,1\t\t0\t\tFAILED"), std::string::npos) << out;
    EXPECT_NE(out.find("MIC 1\t\tFAILED"), std::string::npos) << out;
    EXPECT_NE(out.find("Average\t\t-75.000000"), std::string::npos) << out;
}

TEST(TestModeReports, FrequencyResponseBoundsAndDetail)
{
    std::string bounds = "test_freqdb_lower = ";
    // One bound per bin, 80 of -75 and 80 of -74, joined by commas with none in front of the
    // first.
    for (int b = 0; b < 160; ++b)
        bounds += (b ? "," : "") + std::string(b < 80 ? "-75" : "-74");
    const std::string out =
        reportOf("nummics = 2\ntest_items = 105\ntest_print_detail = 1\n" + bounds + "\n", 30, [](int c, int n) {
            return c == 0 ? 0.2f * std::sin(0.3f * n) : 0.0f;
        });
    // Mic 1 is silent: its bins read -75, on the lower bound below bin 80 and under it above.
    EXPECT_NE(out.find("MIC 0,1\t\t"), std::string::npos);
    EXPECT_NE(out.find("MIC 1\t\tFAILED\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Frequency Responses (dB):\n\nMIC0 MIC1\n"), std::string::npos) << out;
    const size_t table = out.find("MIC0 MIC1\n");
    int lines = 0;
    // Counts line breaks from the table's header to the end of the output, so the table has to
    // come last: one header line and 160 bins.
    for (size_t i = table; i < out.size(); ++i)
        lines += out[i] == '\n';
    EXPECT_EQ(lines, 1 + 160);
}

TEST(TestModeReports, EchoReturnLossWithoutReferencesIsNoMeasurement)
{
    const std::string out = reportOf("nummics = 2\ntest_items = 200\n", 20, tone);
    EXPECT_EQ(out, "Test ERLE (Echo Return Loss Enhancement)\n\nChannel\t\tERLE (dB)\nMIC 0\t\t-75.000000\n"
                   "MIC 1\t\t-75.000000\nAverage\t\t-75.000000\n");
}

}  // namespace

namespace {

// Non-finite samples reaching the mode, or reported by the source, fail every
// verdict on their channel and its pairs, and nothing else.
TEST(TestModeReports, NonFiniteChannelsFailEveryItem)
{
    const std::string items = "nummics = 3\nnumrefs = 1\ntest_items = 100,101,102,103,104,105\n";
    const auto sample = [](int c, int n) {
        // One infinite sample, in block 3 of 30, is enough to fail the channel. Its saturation
        // rate still prints as 0.000000, so the verdict does not follow from the rate alone.
        if (c == 1 && n == 500)
            return std::numeric_limits<float>::infinity();
        return tone(0, n) + 0.05f * std::sin(0.9f * n + 2.0f * c);
    };
    const std::string out = reportOf(items, 30, sample);
    for (const char* row : {"MIC 1\t\t0.000000\t\tFAILED", "MIC 0,1\t\t", "MIC 1,2\t\t", "MIC 1\t\tFAILED"})
        EXPECT_NE(out.find(row), std::string::npos) << row << "\n" << out;
    // The healthy microphones 0 and 2 must not be drawn in, neither alone nor as a pair.
    EXPECT_EQ(out.find("MIC 0\t\t0.000000\t\tFAILED"), std::string::npos) << out;
    EXPECT_EQ(out.find("MIC 0,2\t\t0\t\tFAILED"), std::string::npos) << out;

    auto p = paramsFrom(kBase + items);
    std::unique_ptr<TestMode> mode(new TestMode(p.get()));
    std::vector<float> block(160 * 4);
    for (int b = 0; b < 30; ++b) {
        for (int f = 0; f < 160; ++f)
            for (int c = 0; c < 4; ++c)
                block[static_cast<size_t>(f * 4 + c)] = tone(0, b * 160 + f);
        // The items chosen here let process() run with no output buffer.
        mode->process(block.data(), nullptr);
    }
    // Marks are set after the last block and before destruction, where the verdicts are printed.
    // Index 2 is the last microphone and 3 the reference. All channels carry the same finite tone,
    // so the failures below come from the marks, and the unmarked pair 0,1 still passes.
    mode->markNonFinite(2);
    mode->markNonFinite(3);  // a reference: only the channel items judge it
    testing::internal::CaptureStdout();
    mode.reset();
    const std::string marked = testing::internal::GetCapturedStdout();
    EXPECT_NE(marked.find("MIC 2\t\t0.000000\t\tFAILED"), std::string::npos) << marked;
    EXPECT_NE(marked.find("REF 0\t\t0.000000\t\tFAILED"), std::string::npos) << marked;
    EXPECT_NE(marked.find("MIC 0,2\t\t0\t\tFAILED"), std::string::npos) << marked;
    EXPECT_NE(marked.find("MIC 0,1\t\t0\t\tPASSED"), std::string::npos) << marked;
}

}  // namespace

namespace {

// A constant on the microphone is all removed by the high-pass filter: once the
// loudspeaker plays, nothing comes out, and the item still reads what it measured.
TEST(TestModeReports, EchoReturnLossReadsItsValueWhenNothingComesOut)
{
    // Echo cancelling and noise suppression are set to 0, leaving the removal to the high-pass
    // filter.
    const std::string out = reportOf("nummics = 1\nnumrefs = 1\nnumouts = 1\ntest_items = 200\naec_algorithm = 0\n"
                                     "ns_algorithm = 0\n",
                                     400, [](int c, int n) {
                                         if (c == 0)
                                             return 0.3f;
                                         // The reference starts at block 300 of 400, 3 s in, which
                                         // gives the filter time to settle on the constant before
                                         // the loudspeaker plays.
                                         return n >= 300 * 160 ? 0.3f * std::sin(0.37f * n) * std::sin(0.011f * n)
                                                               : 0.0f;
                                     });
    const size_t at = out.find("MIC 0\t\t");
    ASSERT_NE(at, std::string::npos) << out;
    // The prefix is 7 characters long, so the number starts at at + 7, and stod() stops at the
    // line break. A value above 40 also rules out the -75 shown when nothing was measured.
    EXPECT_GT(std::stod(out.substr(at + 7)), 40.0) << out;
}

}  // namespace
