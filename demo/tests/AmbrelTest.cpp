/*
 * Runs the program through runAmbrel and checks what a user sees: exit code, printed text, error
 * text and the files written. Tests typically write a configuration and an input into a TempDir,
 * then loop over a table of cases that reuse the same file names, so a case can find files left by
 * the one before. With an output path the run enhances audio; without one it prints directions.
 * Sample-level tests compare the output with input channel 0 as a signal-to-error ratio, while
 * most error texts are compared word for word.
 */
#include "AmbrelRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace ambreltest;

namespace {

// An exit status keeps only the low eight bits, so a program that returns -97 is seen as 256 - 97
// = 159, and one that returns -1 as 255.
const int kShellMinus97 = 256 - 97;
const int kShellMinus1 = 255;

// Compared as a whole with the error stream, so a change to the program's usage text, even in
// spacing, has to be made here too.
const char* const kUsage =
    "Version: 2020-01-03\n"
    "\n"
    "Usage:\n"
    "1. Run demo: Vexal -d\n"
    "2. Show algorithm delay: Vexal <config file path>\n"
    "3. Sound source localization: Vexal <config file path> <input pcm or wav> [-t]\n"
    "4. Speech enhancement: Vexal <config file path> <input pcm or wav> <output (pcm, wav, txt, ark)> [-t]\n"
    "\n"
    "Options:\n"
    "-d: Run demo.\n"
    "-t: Print RTF and execution time (ms).\n";

}  // namespace

// Covers zero to four arguments. Usage appears when no path is left after -t or when there are too
// many paths, while a lone configuration path succeeds silently. Usage and unopenable audio files
// end with -97, but a configuration that cannot be opened ends with -1.
TEST(AmbrelCommandLine, ArgumentCountsSelectTheAction)
{
    TempDir dir;
    const std::string conf = dir.write("a.conf", passThroughConf());
    writePcm16(dir.file("in.pcm"), recording(400, 3, 1));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    };
    // The row with "-d" after a configuration shows that the option counts only on its own: in
    // second place it is taken as an input path and fails to open.
    const std::vector<Case> cases = {
        {{}, kShellMinus97, "", kUsage},
        {{"-t"}, kShellMinus97, "", kUsage},
        {{conf, dir.file("in.pcm"), dir.file("o.pcm"), "x"}, kShellMinus97, "", kUsage},
        {{conf}, 0, "", ""},
        {{"-d"}, 0, "", ""},
        {{conf, "-d"}, kShellMinus97, "",
         "Cannot open input file: -d, vexal, PCMSource: Cannot open input file: -d\n"},
        {{dir.file("missing.conf"), dir.file("in.pcm")}, kShellMinus1, "",
         "vexal, Params: Cannot open conf file: " + dir.file("missing.conf") + "\n"},
        {{conf, dir.file("in.pcm")}, 0, "0.000000\n", ""},
        {{conf, dir.file("in.pcm"), dir.file("nodir/o.pcm")}, kShellMinus97, "",
         "Cannot open output file: " + dir.file("nodir/o.pcm") + ", vexal, PCMSink: Cannot open output file: " +
             dir.file("nodir/o.pcm") + ".\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = runAmbrel(c.args, dir);
        std::string shown;
        // Joins the arguments into one string so that a failed check tells which row it belongs
        // to.
        for (const std::string& a : c.args)
            shown += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << shown;
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.err, c.err) << shown;
    }
}

TEST(AmbrelCommandLine, EngineErrorsEndWithMinusOne)
{
    TempDir dir;
    writePcm16(dir.file("in.pcm"), recording(400, 3, 1));
    struct Case {
        std::string conf;
        std::string err;
    };
    // Each row changes the pass-through settings just enough to be rejected. In the mask-model
    // row, for instance, a 0.02 s block at 16000 Hz has 320 bins where 160 are required.
    const Case cases[] = {
        {"mode = 99\n", "vexal, Vexal: Unknown mode: 99\n"},
        {"fsout = 8000\nnbitsin = 8\n", "vexal, Vexal: Unsupported output sample rate: 8000, required: 16000\n"},
        {"block_size = 0.025\n",
         "vexal, Vexal: Unsupported block size (second): 0.025000, required: 0.01, 0.02, 0.03, or 0.04\n"},
        {"aec_algorithm = 999\n", "vexal, AECAlgorithm: Unsupported AEC algorithm: 999\n"},
        {"ns_algorithm = 100\nblock_size = 0.02\n", "vexal, NSAlgorithm: Mask-model stages require 160 bins: 320\n"},
        // These texts end in a line end of their own: an empty line follows them.
        {"hpf_power = -3\n", "vexal, HPF: Unsupported hpf_power: -3\n\n"},
        {"agc_algorithm = 4\n", "vexal, AGCAlgorithm: Unknown AGC algorithm: 4\n\n"},
        {"dr_algorithm = 9\n", "vexal, DRAlgorithm: Unknown deverberation algorithm: 9\n\n"},
    };
    for (const Case& c : cases) {
        const std::string conf = dir.write("e.conf", passThroughConf(c.conf));
        const RunResult r = runAmbrel({conf, dir.file("in.pcm"), dir.file("o.pcm")}, dir);
        EXPECT_EQ(r.exitCode, kShellMinus1) << c.conf;
        EXPECT_EQ(r.err, c.err) << c.conf;
        // Standard output must stay empty, so the failure is reported on the error stream alone.
        EXPECT_EQ(r.out, "") << c.conf;
    }
}

TEST(AmbrelTiming, ReportsFollowTheRunAndOptionPosition)
{
    TempDir dir;
    const std::string conf = dir.write("a.conf", passThroughConf());
    // Three and a half blocks: the three whole ones give the three RTF lines expected below, and
    // the remaining 80 frames add no line of their own.
    writePcm16(dir.file("in.pcm"), recording(160 * 3 + 80, 3, 2));
    const std::string num = "[0-9]+";
    const std::string real = "-?[0-9]+\\.[0-9]{6}";
    // A single block's factor may also print as inf or nan, which the tests accept; the averages
    // in the summary must be finite numbers.
    const std::string rtf = "RTF: (" + real + "|inf|-?nan)\n";
    const std::string summary = "Time spent for process \\(ms\\): " + num + ", average RTF: " + real +
                                "\nTotal time spent \\(ms\\): " + num + ", average RTF: " + real + "\n";
    struct Case {
        std::vector<std::string> args;
        std::string pattern;
    };
    const std::vector<Case> cases = {
        {{conf, "-t"}, "Total time spent \\(ms\\): " + num + "\n"},
        {{"-t", conf, dir.file("in.pcm")}, rtf + rtf + rtf + "0\\.000000\n" + summary},
        {{conf, dir.file("in.pcm"), "-t"}, rtf + rtf + rtf + "0\\.000000\n" + summary},
        {{conf, dir.file("in.pcm"), "-t", dir.file("o.wav")}, rtf + rtf + rtf + summary},
    };
    for (const Case& c : cases) {
        const RunResult r = runAmbrel(c.args, dir);
        EXPECT_EQ(r.exitCode, 0);
        // regex_match has to cover the entire output, so an extra, missing or reordered line fails
        // even though the times themselves are free to vary.
        EXPECT_TRUE(std::regex_match(r.out, std::regex(c.pattern))) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST(AmbrelLocalization, DirectionLinesFollowTheSmoothing)
{
    TempDir dir;
    writePcm16(dir.file("in.pcm"), recording(160 * 4, 3, 3));
    struct Case {
        std::string extra;
        std::string out;
    };
    // With ssl_forget at 1.0 the run prints one direction for the whole input. At 0.5 it prints
    // one line per block, four for these 640 frames, and with two outputs each line carries two
    // directions.
    const Case cases[] = {
        {"ssl_forget = 1.0\n", "0.000000\n"},
        {"ssl_forget = 0.5\n", "0.000000\n0.000000\n0.000000\n0.000000\n"},
        {"ssl_forget = 0.5\nnumouts = 2\nmode = 5\n",
         "0.000000 0.000000\n0.000000 0.000000\n0.000000 0.000000\n0.000000 0.000000\n"},
    };
    for (const Case& c : cases) {
        const std::string conf = dir.write("l.conf", passThroughConf(c.extra));
        const RunResult r = runAmbrel({conf, dir.file("in.pcm")}, dir);
        EXPECT_EQ(r.exitCode, 0) << c.extra << r.err;
        EXPECT_EQ(r.out, c.out) << c.extra;
    }
}

TEST(AmbrelEnhancement, OutputIsMicrophoneZeroRealignedWithWholeBlocks)
{
    // 100.5 blocks: the half block is only flush input; one block of delay is dropped and flushed.
    TempDir dir;
    const int frames = 160 * 100 + 80;
    const std::vector<float> in = recording(frames, 3, 4);
    writePcm16(dir.file("in.pcm"), in);
    const std::string conf = dir.write("a.conf", passThroughConf());
    const RunResult r = runAmbrel({conf, dir.file("in.pcm"), dir.file("out.pcm")}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<float> out = readPcm16(dir.file("out.pcm"));
    // One channel of 100 blocks: the trailing 80 frames of input must not lengthen the output.
    ASSERT_EQ(out.size(), 160u * 100);
    // The filter bank's delay is one whole block, so output frame i is input frame i.
    double sig = 0.0, err = 0.0;
    // Starts at frame 320, which leaves the first two blocks out of the comparison.
    for (int i = 320; i < 160 * 100; ++i) {
        // The input is interleaved with three channels, so 3 * i picks channel 0. Rounding it to
        // 16-bit steps first keeps the quantisation of the PCM files from counting as error.
        const double x = std::lround(in[3 * i] * 32768.0f) / 32768.0;
        sig += x * x;
        err += (out[i] - x) * (out[i] - x);
    }
    // 40 dB means that the error energy is below one ten-thousandth of the signal energy, so a
    // shift by even a few frames would fail.
    EXPECT_GT(10.0 * std::log10(sig / err), 40.0);
}

TEST(AmbrelEnhancement, RepeatsOffsetsAndLimitsShapeTheOutput)
{
    TempDir dir;
    const int frames = 160 * 50;
    const std::vector<float> in = recording(frames, 3, 5);
    writePcm16(dir.file("in.pcm"), in);
    struct Case {
        std::string extra;
        size_t outFrames;
        int firstInputFrame;  // input frame that output frame 0 matches
    };
    // The input has 50 blocks. An offset of 0.1 s skips 1600 frames and leaves 40 blocks; a length
    // of 0.2 s keeps 3200 frames, or 20 blocks. The last row starts at frame 800 and keeps 10
    // blocks, and its three passes still yield the frames of one pass, not 30 blocks.
    const Case cases[] = {
        {"", 160 * 50, 0},
        {"train_input_offset = 0.1\n", 160 * 40, 1600},
        {"train_input_len = 0.2\n", 160 * 20, 0},
        {"train_input_offset = 0.05\ntrain_input_len = 0.1\ntrain_repeat = 3\n", 160 * 10, 800},
    };
    for (const Case& c : cases) {
        const std::string conf = dir.write("r.conf", passThroughConf(c.extra));
        const RunResult r = runAmbrel({conf, dir.file("in.pcm"), dir.file("out.pcm")}, dir);
        ASSERT_EQ(r.exitCode, 0) << c.extra << r.err;
        const std::vector<float> out = readPcm16(dir.file("out.pcm"));
        ASSERT_EQ(out.size(), c.outFrames) << c.extra;
        double sig = 0.0, err = 0.0;
        // Leaves out the first two blocks and the last one. The shortest case, with 1600 output
        // frames, still compares frames 320 to 1439.
        for (size_t i = 320; i + 160 < out.size(); ++i) {
            const double x = std::lround(in[3 * (i + c.firstInputFrame)] * 32768.0f) / 32768.0;
            sig += x * x;
            err += (out[i] - x) * (out[i] - x);
        }
        EXPECT_GT(10.0 * std::log10(sig / err), 40.0) << c.extra;
    }
}

// An offset that leaves no whole block gives the empty output it asks for,
// with one warning naming the offset and the input's length.
TEST(AmbrelEnhancement, OffsetPastTheInputGivesAnEmptyOutputAndAWarning)
{
    TempDir dir;
    const std::string in = dir.file("in.pcm");
    writePcm16(in, recording(160 * 50, 3, 8));
    struct Case {
        std::string extra;
        std::string output;
        size_t bytes;
        std::string offset;
    };
    // An empty result is still well formed for its type: raw PCM and ark files have no bytes,
    // while a WAV keeps its 44-byte header.
    const Case cases[] = {
        {"train_input_offset = 10\n", "o.pcm", 0, "10"},
        {"train_input_offset = 10\n", "o.wav", 44, "10"},
        {"train_input_offset = 10\ntrain_repeat = 2\n", "o.ark", 0, "10"},
        // Far past the input, still well within a skip count.
        {"train_input_offset = 4000\n", "o.wav", 44, "4000"},
        // 80 frames are left: half a block.
        {"train_input_offset = 0.495\n", "o.pcm", 0, "0.495"},
    };
    for (const Case& c : cases) {
        // Fills the output path with 15 bytes beforehand, so the size check below also proves that
        // the run replaced the old file instead of leaving it untouched.
        const std::string out = dir.write(c.output, "earlier content");
        const std::string conf = dir.write("r.conf", passThroughConf(c.extra));
        const RunResult r = runAmbrel({conf, in, out}, dir);
        // The empty result counts as success, and the text on the error stream is only a warning.
        EXPECT_EQ(r.exitCode, 0) << c.extra;
        EXPECT_EQ(r.err, "vexal, Vexal: train_input_offset leaves no whole block, output empty: " + c.offset +
                             " s, input 0.5 s, " + in + "\n")
            << c.extra;
        EXPECT_EQ(readFile(out).size(), c.bytes) << c.extra << " " << c.output;
    }
}

TEST(AmbrelEnhancement, WarmUpPassesTakeTheFadeIn)
{
    // A 0.2 s fade-in spans 20 blocks; with two passes only the first is faded.
    TempDir dir;
    // 30 blocks are longer than the 20-block fade, so a first pass takes in the whole fade and a
    // second pass begins at full level.
    const std::vector<float> in = recording(160 * 30, 3, 6);
    writePcm16(dir.file("in.pcm"), in);
    double level[2];
    for (int repeat = 1; repeat <= 2; ++repeat) {
        const std::string conf = dir.write(
            "f.conf", "nummics = 2\nnumrefs = 1\nhpf_power = 0\ninit_time = 0.2\naec_algorithm = 0\n"
                      "agc_algorithm = 0\ntrain_repeat = " + std::to_string(repeat) + "\n");
        const RunResult r = runAmbrel({conf, dir.file("in.pcm"), dir.file("out.pcm")}, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<float> out = readPcm16(dir.file("out.pcm"));
        double s = 0.0;
        // Sums the energy of the first three blocks, 30 ms into a 200 ms fade, where the
        // difference between a faded and an unfaded start is large.
        for (int i = 0; i < 480; ++i)
            s += out[i] * out[i];
        level[repeat - 1] = s;
    }
    // The single-pass start must be more than 20 dB weaker than the start after a warm-up pass;
    // this fails if the faded first pass were the one written.
    EXPECT_LT(level[0] * 100.0, level[1]);
}

TEST(AmbrelFiles, WavInputMustMatchChannelsAndRate)
{
    TempDir dir;
    const std::string conf = dir.write("a.conf", passThroughConf());
    struct Case {
        std::string sox;
        std::string err;
    };
    const std::string wav = dir.file("in.wav");
    // The matching format comes first because it is the only case that creates out.WAV, which the
    // check after the loop reads.
    const Case cases[] = {
        {"-r 16000 -c 3", ""},
        {"-r 16000 -c 2",
         "Cannot open input file: " + wav + ", vexal, Vexal: No. of input channels not match: 2, 3.\n"},
        {"-r 48000 -c 3", "Cannot open input file: " + wav + ", vexal, Vexal: Input sample rate not match: 48000, "
                          "16000.\n"},
    };
    for (const Case& c : cases) {
        // The sox tool must be on the path. Its messages are discarded, so a missing or failing
        // tool shows up only as a nonzero status in the next check.
        const std::string cmd = "sox -n -b 16 " + c.sox + " '" + wav + "' synth 0.1 sine 440 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const RunResult r = runAmbrel({conf, wav, dir.file("out.WAV")}, dir);
        // An empty expected error marks the row that should succeed; the others must end with -97.
        EXPECT_EQ(r.exitCode, c.err.empty() ? 0 : kShellMinus97) << c.sox;
        EXPECT_EQ(r.err, c.err) << c.sox;
    }
    // The upper-case suffix still names a WAV file.
    EXPECT_EQ(readFile(dir.file("out.WAV")).substr(0, 4), "RIFF");
}

TEST(AmbrelFiles, OutputSuffixChoosesTheFormat)
{
    TempDir dir;
    writePcm16(dir.file("in.pcm"), recording(160 * 4, 3, 7));
    const std::string conf = dir.write("a.conf", passThroughConf("train_ark_batch_size = 0.02\n"));
    struct Case {
        std::string name;
        std::function<bool(const std::string&)> check;
    };
    // Four blocks give 640 samples: 1280 bytes as 16-bit PCM, 1324 with the WAV header, at least
    // 640 lines as text, and more than 2560 bytes as an ark of four-byte floats with headers. An
    // unknown suffix or none at all gives raw PCM.
    const Case cases[] = {
        {"o.wav", [](const std::string& b) { return b.size() == 44 + 4 * 160 * 2 && b.substr(0, 4) == "RIFF"; }},
        {"o.txt", [](const std::string& b) { return std::count(b.begin(), b.end(), '\n') >= 4 * 160; }},
        {"o.ark", [](const std::string& b) { return b.size() > 4 * 160 * 4 && b.find("BFM") != std::string::npos; }},
        {"o.raw", [](const std::string& b) { return b.size() == 4 * 160 * 2; }},
        {"o", [](const std::string& b) { return b.size() == 4 * 160 * 2; }},
    };
    for (const Case& c : cases) {
        const RunResult r = runAmbrel({conf, dir.file("in.pcm"), dir.file(c.name)}, dir);
        EXPECT_EQ(r.exitCode, 0) << c.name << r.err;
        EXPECT_TRUE(c.check(readFile(dir.file(c.name)))) << c.name;
    }
}

TEST(AmbrelExamples, PassThroughConfigurationEnhancesAndLocalises)
{
    TempDir dir;
    std::string source = __FILE__;
    // The path is built from this source's own location as the compiler was given it, so a
    // relative one resolves only from the matching working directory.
    const std::string conf = source.substr(0, source.rfind('/')) + "/../examples/passthrough.conf";
    const std::string wav = dir.file("in.wav");
    const std::string cmd = "sox -n -r 16000 -b 16 -c 8 '" + wav + "' synth 1 pinknoise 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    RunResult r = runAmbrel({conf, wav, dir.file("out.wav"), "-t"}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Total time spent (ms): "), std::string::npos);
    // One second at 16000 Hz is 100 blocks, and the eight input channels become a single 16-bit
    // output channel: 44 + 32000 bytes.
    EXPECT_EQ(readFile(dir.file("out.wav")).size(), 44u + 100 * 160 * 2);
    r = runAmbrel({conf, wav}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0.000000\n");
}

namespace {

// Gives the mean power in dB of the seconds from "from" up to but not including "to", at 16000 Hz.
// A full-scale constant gives 0 dB, and the small added term makes silence -200 dB instead of
// minus infinity. The divisor is the requested length, so a signal that ends early reads low, and
// "to" must lie after "from".
double rmsDb(const std::vector<float>& x, double from, double to)
{
    double s = 0;
    const size_t a = static_cast<size_t>(from * 16000), b = static_cast<size_t>(to * 16000);
    for (size_t i = a; i < b && i < x.size(); ++i)
        s += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(s / static_cast<double>(b - a) + 1e-20);
}

}  // namespace

// Spoken words after two seconds of white noise: the suppressor and gain
// control raise the speech over the noise by well over 6 dB.
TEST(AmbrelExamples, DenoiseConfigurationSuppressesNoise)
{
    TempDir dir;
    std::string source = __FILE__;
    const std::string top = source.substr(0, source.rfind('/')) + "/../..";
    const std::string conf = top + "/demo/examples/denoise.conf";
    const std::string speech = top + "/algo/tests/fixtures/speech/speech16k.raw";
    const std::string wav = dir.file("in.wav");
    // Works inside the temporary directory so that the intermediate names can be relative. The
    // speech is padded with two silent seconds, and the mix is trimmed to 12.9 s, which fixes the
    // sample count checked below.
    const std::string cmd = "cd '" + dir.file("") + "' && sox -t raw -r 16000 -b 16 -c 1 -e signed-integer '" + speech +
                            "' speech.wav pad 2 0 vol 0.5 2>/dev/null && "
                            "sox -n -r 16000 -b 16 -c 1 noise.wav synth 12.9 whitenoise vol 0.03 2>/dev/null && "
                            "sox -m speech.wav noise.wav in.wav trim 0 12.9 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const RunResult r = runAmbrel({conf, wav, dir.file("out.raw")}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<float> out = readPcm16(dir.file("out.raw"));
    // 206400 samples, or 1290 whole blocks.
    ASSERT_EQ(out.size(), 12.9 * 16000);
    const std::string in = readFile(wav);
    std::vector<float> x((in.size() - 44) / 2);
    // The low byte goes through uint8_t so that it cannot sign-extend over the high one, and the
    // int16_t cast restores the sign: bytes FF FF give 65535, then -1.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<int16_t>(static_cast<uint8_t>(in[44 + 2 * i]) | (static_cast<uint8_t>(in[45 + 2 * i]) << 8)) /
               32768.0f;
    // Contrast is the level with speech minus the level of noise alone, so a plain gain over the
    // whole signal cancels out. The first second is in neither window. An input contrast of 10 dB
    // would need more than 16 dB at the output.
    const double inContrast = rmsDb(x, 2.0, 12.9) - rmsDb(x, 1.0, 2.0);
    const double outContrast = rmsDb(out, 2.0, 12.9) - rmsDb(out, 1.0, 2.0);
    EXPECT_GT(outContrast, inContrast + 6.0) << inContrast << " -> " << outContrast;
}
