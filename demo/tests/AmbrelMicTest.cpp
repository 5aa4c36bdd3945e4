/*
 * Judges the Ambrel program from the outside: each test writes a recording and a configuration
 * into a scratch folder, runs the binary as a child process and reads the tables it prints. The
 * fault test works in two passes. A detailed run on the clean recording yields the spectrum
 * limits, then a second configuration with those limits is run on the clean and the damaged
 * recordings, and the set of failed rows is compared with the expected set. The remaining tests
 * compare the average echo figure of two runs and look for the table titles produced by an example
 * configuration.
 */
#include "AmbrelRun.h"
#include "MicTestRecording.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace ambreltest;

namespace {

// Ends in a newline so that further settings can be appended directly as new lines.
const char* const kBase =
    "fsin = 16000\nnbitsin = 16\nblock_size = 0.01\nnummics = 7\nnumrefs = 0\nnumouts = 1\nmode = 3\n"
    "init_time = 0\nssl_forget = 1\n";

// Every "<row>" of every table whose verdict is FAILED, as "<table title>: <row>".
std::set<std::string> failedRows(const std::string& out)
{
    std::set<std::string> failed;
    std::istringstream lines(out);
    std::string line, title;
    while (std::getline(lines, line)) {
        // A title has the word Test and no tab, while table rows have tabs. The title stays in
        // force until the next one, so "Saturation Test" followed by a row "MIC 2", a tab and a
        // final FAILED gives "Saturation Test: MIC 2".
        if (line.find("Test") != std::string::npos && line.find('\t') == std::string::npos) {
            title = line;
            continue;
        }
        const size_t tab = line.find('\t');
        // The length check must come before the subtraction: size() is unsigned, so a shorter line
        // would wrap around and make compare throw.
        if (tab != std::string::npos && line.size() >= 6 && line.compare(line.size() - 6, 6, "FAILED") == 0)
            failed.insert(title + ": " + line.substr(0, tab));
    }
    return failed;
}

// Joins with commas and no trailing one: {"1", "2"} gives "1,2", and an empty list gives an empty
// string.
std::string listText(const std::vector<std::string>& v)
{
    std::string s;
    for (size_t i = 0; i < v.size(); ++i)
        s += (i ? "," : "") + v[i];
    return s;
}

// Mean over the mics of the clean recording's long-term spectrum, +-6 dB.
std::string boundsFor(const std::string& detailOutput)
{
    std::istringstream lines(detailOutput);
    std::string line;
    // Skips everything up to and including the header that starts with "MIC0 ". The rows below it,
    // up to the first blank line, are the spectrum, one value per mic.
    while (std::getline(lines, line) && line.rfind("MIC0 ", 0) != 0) {
    }
    std::vector<std::string> lower, upper;
    while (std::getline(lines, line) && !line.empty()) {
        std::istringstream values(line);
        double v = 0, sum = 0;
        int n = 0;
        while (values >> v) {
            sum += v;
            ++n;
        }
        // Both lists grow by one entry per row, so equal positions describe the same row. Values
        // -40, -42 and -38 average -40 and give the limits -46 and -34.
        lower.push_back(std::to_string(sum / n - 6.0));
        upper.push_back(std::to_string(sum / n + 6.0));
    }
    return "test_freqdb_lower = " + listText(lower) + "\ntest_freqdb_upper = " + listText(upper) + "\n";
}

// Lists the rows a fault on one mic can touch in a table, spelled as failedRows spells them.
// Per-mic tables give one row; the others give each pair containing the mic, lower number first.
// With seven mics, mic 2 gives 0,2 and 1,2 and then 2,3 to 2,6.
std::vector<std::string> micRows(const std::string& title, int mic)
{
    std::vector<std::string> rows;
    if (title.find("Interval") != std::string::npos || title.find("Saturation") != std::string::npos ||
        title.find("Discontinuity") != std::string::npos) {
        rows.push_back(title + ": MIC " + std::to_string(mic));
        return rows;
    }
    for (int i = 0; i < mictest::kMics; ++i)
        for (int j = i + 1; j < mictest::kMics; ++j)
            if (i == mic || j == mic)
                rows.push_back(title + ": MIC " + std::to_string(i) + "," + std::to_string(j));
    return rows;
}

// These titles form the first half of the row keys, so they must match the printed text exactly.
// micRows also picks the row shape from words in them.
const char* const kSaturation = "Saturation Test";
const char* const kDiscontinuity = "Discontinuity Test";
const char* const kSimilarity = "Similarity Test";
const char* const kAmpDiff = "Amplitude Difference Test";
const char* const kPhase = "Phase Difference Test";
const char* const kFreqSimilarity = "Test Frequency Response Similarity";
const char* const kFreqInterval = "Test Frequency Response Interval";

// With seven mics this is 3 x 7 = 21 single rows plus 4 x 21 = 84 pair rows, 105 in total.
std::vector<std::string> allRows()
{
    std::vector<std::string> rows;
    for (const char* t : {kSaturation, kDiscontinuity, kFreqInterval})
        for (int m = 0; m < mictest::kMics; ++m)
            rows.push_back(std::string(t) + ": MIC " + std::to_string(m));
    for (const char* t : {kSimilarity, kAmpDiff, kPhase, kFreqSimilarity})
        for (int i = 0; i < mictest::kMics; ++i)
            for (int j = i + 1; j < mictest::kMics; ++j)
                rows.push_back(std::string(t) + ": MIC " + std::to_string(i) + "," + std::to_string(j));
    return rows;
}

// The clean recording passes every item; each fault fails exactly its own
// item on its own channel or pairs, judged on Ambrel's standard output alone.
TEST(AmbrelMicTest, EachFaultFailsOnlyItsOwnItem)
{
    TempDir dir;
    const mictest::Signal clean = mictest::cleanRecording(3.0);
    const std::string items = "test_items = 100,101,102,103,104,105\n";
    const std::string cleanWav = dir.file("clean.wav");
    ASSERT_TRUE(mictest::writeWav(clean, cleanWav, false));
    const std::string detailConf = dir.write("detail.conf", std::string(kBase) + items + "test_print_detail = 1\n");
    RunResult r = runAmbrel({detailConf, cleanWav}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The limits come from the clean run's output, so this must happen before the loop reuses r.
    // The "none" case then checks that each clean mic lies within 6 dB of the mean over the mics.
    const std::string conf = dir.write("test.conf", std::string(kBase) + items + boundsFor(r.out));

    // Three faults necessarily show in a second item of their own channel:
    // clipping 2 % of the samples of a recording that stays clean under +6 dB
    // takes more than 6 dB of gain (level and spectrum); a +6 dB gain lifts the
    // spectrum onto the +-6 dB mask's edge and over it; dropouts' clicks lift the
    // weak upper bands by more than 6 dB.
    const struct {
        const char* fault;
        int channel;
        // The groups are merged into one set before comparing, so their order does not matter.
        std::vector<std::vector<std::string>> expected;  // groups of rows
    } cases[] = {
        {"none", 0, {}},
        {"clipping", 2, {micRows(kSaturation, 2), micRows(kAmpDiff, 2), micRows(kFreqInterval, 2)}},
        {"dropouts", 4, {micRows(kDiscontinuity, 4), micRows(kFreqInterval, 4)}},
        {"delay", 1, {micRows(kPhase, 1)}},
        {"inverted", 5, {micRows(kPhase, 5)}},
        {"gain", 3, {micRows(kAmpDiff, 3), micRows(kFreqInterval, 3)}},
        {"lowpass", 6, {micRows(kFreqInterval, 6)}},
        {"duplicate", 3, {{std::string(kSimilarity) + ": MIC 2,3"}}},
        {"dead", 0,
         {micRows(kSimilarity, 0), micRows(kAmpDiff, 0), micRows(kPhase, 0), micRows(kFreqSimilarity, 0),
          micRows(kFreqInterval, 0)}},
        {"nan", 4,
         {micRows(kSaturation, 4), micRows(kDiscontinuity, 4), micRows(kSimilarity, 4), micRows(kAmpDiff, 4),
          micRows(kPhase, 4), micRows(kFreqSimilarity, 4), micRows(kFreqInterval, 4)}},
        {"empty", 0, {allRows()}},
    };
    for (const auto& c : cases) {
        const bool nan = std::string(c.fault) == "nan";
        const std::string wav = dir.file(std::string(c.fault) + ".wav");
        ASSERT_TRUE(mictest::writeWav(mictest::withFault(clean, c.fault, c.channel), wav, nan));
        r = runAmbrel({conf, wav}, dir);
        // A fault must show up as FAILED rows, not as a failing exit code.
        ASSERT_EQ(r.exitCode, 0) << c.fault << ": " << r.err;
        std::set<std::string> expected;
        for (const auto& group : c.expected)
            expected.insert(group.begin(), group.end());
        // Comparing whole sets catches a missing failure as well as an unexpected one. EXPECT lets
        // the remaining faults still run.
        EXPECT_EQ(failedRows(r.out), expected) << c.fault << "\n" << r.out;
    }
}

}  // namespace

namespace {

double averageErle(const std::string& out)
{
    // The label is 9 characters long, seven letters and two tabs, hence the offset. stod stops at
    // the first character after the number; -1000 marks output without the label.
    const size_t at = out.find("Average\t\t");
    return at == std::string::npos ? -1000.0 : std::stod(out.substr(at + 9));
}

// Loudspeaker echo alone on the array: the echo-return-loss item reads the
// echo canceller's work, at least 10 dB more with aec 201 than passed through.
TEST(AmbrelMicTest, EchoReturnLossShowsTheEchoCanceller)
{
    TempDir dir;
    testsupport::RecordingSetup setup;
    setup.seconds = 8.0;
    // Silences the talker, leaving the echo and a little noise.
    setup.sourceLevel = 0.0f;
    setup.numrefs = 1;
    setup.refLevel = 0.2f;
    setup.echoPath = {{0.004, 0.5f}, {0.0113, -0.25f}, {0.0191, 0.12f}};
    setup.noiseLevel = 0.001f;
    const testsupport::Recording rec = testsupport::makeRecording(setup);
    const std::string wav = dir.file("echo.wav");
    ASSERT_TRUE(testsupport::writeWav16(rec, wav));
    double erle[2];
    int i = 0;
    // The order fixes the slots: erle[0] is the run with aec 0 and erle[1] the run with 201, which
    // the final comparison relies on.
    for (int aec : {0, 201}) {
        const std::string conf = dir.write(
            "erle" + std::to_string(aec) + ".conf",
            "fsin = 16000\nnbitsin = 16\nblock_size = 0.01\nnummics = 7\nnumrefs = 1\nnumouts = 1\nmode = 3\n"
            "init_time = 0\nssl_forget = 1\ntest_items = 200\nns_algorithm = 0\naec_power = 0\naec_level = 0\n"
            "aec_algorithm = " + std::to_string(aec) + "\n");
        const RunResult r = runAmbrel({conf, wav}, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        erle[i++] = averageErle(r.out);
        std::printf("aec %d: echo return loss %.2f dB\n", aec, erle[i - 1]);
    }
    // The gain is relative: if the first run reads 3 dB, the second must reach 13 dB.
    EXPECT_GE(erle[1], erle[0] + 10.0);
}

}  // namespace

namespace {

// Checks that the tables are printed, not what their verdicts are.
TEST(AmbrelExamples, MicrophoneTestConfigurationPrintsEveryTable)
{
    TempDir dir;
    std::string source = __FILE__;
    // The configuration is found relative to this source file's compile-time path, so the source
    // tree must still be there when the test runs.
    const std::string conf = source.substr(0, source.rfind('/')) + "/../examples/mictest.conf";
    testsupport::RecordingSetup setup;
    setup.seconds = 2.0;
    setup.sourceElevation = 90.0f;
    setup.numrefs = 1;
    setup.echoPath = {{0.004, 0.3f}};
    setup.noiseLevel = 0.01f;
    const std::string wav = dir.file("array.wav");
    ASSERT_TRUE(testsupport::writeWav16(testsupport::makeRecording(setup), wav));
    const RunResult r = runAmbrel({conf, wav}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The newline in each title requires it to end its line, so a longer line that merely contains
    // the words does not count.
    for (const char* title : {"Saturation Test\n", "Discontinuity Test\n", "Similarity Test\n",
                              "Amplitude Difference Test\n", "Phase Difference Test\n",
                              "Test Frequency Response Similarity\n", "Test Frequency Response Interval\n",
                              "Test ERLE (Echo Return Loss Enhancement)\n"})
        EXPECT_NE(r.out.find(title), std::string::npos) << title;
    EXPECT_NE(r.out.find("REF 0\t\t"), std::string::npos);
    EXPECT_NE(r.out.find("Average\t\t"), std::string::npos);
}

}  // namespace
