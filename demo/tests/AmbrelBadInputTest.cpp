// Bad configurations and files through the program: each ends with exit 255 or
// 159 and a message, or is processed with the documented treatment; none aborts.
#include "AmbrelRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace ambreltest;

namespace {

// A POSIX exit status keeps only the low 8 bits of the returned value, so the program's -97 is
// seen as 159 and its -1 as 255.
const int kShellMinus97 = 256 - 97;
const int kShellMinus1 = 255;

// Appends the low byte first, whatever the byte order of the host: 160 becomes A0 00 00 00. The
// file builders below rest on this.
void put32(std::string& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<char>(v >> (8 * i)));
}

// Copies the bit pattern instead of converting the value, so NaN and infinity reach the file as
// they are.
void putFloat(std::string& b, float x)
{
    uint32_t v;
    std::memcpy(&v, &x, 4);
    put32(b, v);
}

// A 32-bit float WAV of the interleaved samples; dataBytes 0 announces them all.
std::string floatWav(const std::vector<float>& samples, int channels, uint32_t dataBytes = 0)
{
    std::string b = "RIFF";
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 4);
    // The RIFF size is the file length less 8: the header has 44 bytes, which leaves 36 plus the
    // samples. It follows the samples really written, even when dataBytes announces another
    // amount.
    put32(b, 36 + bytes);
    b += "WAVEfmt ";
    put32(b, 16);
    // Two 16-bit fields in one word: format tag 3, IEEE float, in the low half and the channel
    // count in the high half. Three channels give 0x00030003.
    put32(b, 3 | (static_cast<uint32_t>(channels) << 16));
    put32(b, 16000);
    // Bytes per second; three channels at 16000 Hz give 192000. The next word packs the frame
    // size, 12 bytes for three channels, below the 32 bits per sample.
    put32(b, 16000u * 4 * channels);
    put32(b, static_cast<uint32_t>(4 * channels) | (32u << 16));
    b += "data";
    // A nonzero dataBytes goes into the header unchecked, which lets a test announce more data
    // than the file holds.
    put32(b, dataBytes ? dataBytes : bytes);
    for (float x : samples)
        putFloat(b, x);
    return b;
}

// A fixed beamformer table of one look for two microphones and 160 bins.
std::string beamformerFile(float angle, float weight)
{
    // The layout is three integers, the look's angle, then two floats for each microphone within
    // each bin. Only the first float at bin 77, microphone 1 takes the weight argument; the
    // refusal of a non-finite weight is expected to name exactly that position.
    std::string b;
    put32(b, 1);
    put32(b, 160);
    put32(b, 2);
    putFloat(b, angle);
    for (int k = 0; k < 160; ++k)
        for (int m = 0; m < 2; ++m) {
            putFloat(b, k == 77 && m == 1 ? weight : 0.5f);
            putFloat(b, 0.0f);
        }
    return b;
}

// Every regular file of the folder with its bytes, the run's own streams left out.
std::map<std::string, std::string> folderFiles(const TempDir& dir)
{
    // The map is keyed by name, so two snapshots compare equal whatever order the folder is listed
    // in. The file test follows symbolic links: sym.pcm is recorded with the bytes of its target,
    // while a link whose target does not exist is left out.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != "stdout.txt" && name != "stderr.txt")
            files[name] = readFile(entry.path().string());
    }
    return files;
}

// Covers the samples from `from` up to but not including `to`, which must be greater, as an empty
// range would divide zero by zero. The sum is kept in double so that thousands of small squares do
// not lose precision.
double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to; ++i)
        e += static_cast<double>(x[i]) * x[i];
    return std::sqrt(e / static_cast<double>(to - from));
}

}  // namespace

// The input is never written: whatever a row does, it stays byte for byte. A
// refused run creates no file and leaves every file as it was.
TEST(AmbrelBadInput, ConfigurationValuesAreRefusedBeforeUse)
{
    TempDir dir;
    const std::string in = dir.file("in.pcm");
    writePcm16(in, recording(1600, 3, 2));
    // Kept in memory so that each row can be checked against the original bytes, even if a run had
    // damaged the file on disk.
    const std::string recorded = readFile(in);
    // Further names for the input. The hard link has a path of its own and nothing to resolve, so
    // comparing paths, even resolved ones, would not show that it is the same file. The symbolic
    // links have relative targets, which are resolved inside the folder.
    ASSERT_EQ(link(in.c_str(), dir.file("hard.pcm").c_str()), 0);
    ASSERT_EQ(symlink("in.pcm", dir.file("sym.pcm").c_str()), 0);
    // This link dangles until a row puts o.wav in place, so it can stand for an output reached
    // through another name.
    ASSERT_EQ(symlink("o.wav", dir.file("osym.wav").c_str()), 0);
    // Two folders, because the name decides the reader: the plain one is expected to fail in
    // PCMSource and the one ending in .wav in WavSource.
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("folder.wav").c_str(), 0755), 0);
    dir.write("empty.pcm", "");
    // The three tables differ in one value each: a good one, one with a NaN weight and one with an
    // infinite angle. The good one shows that the format itself is accepted, so the refusals of
    // the others come from the bad value.
    const std::string fixedOk = dir.write("ok.bf", beamformerFile(0.0f, 0.5f));
    const std::string fixedNan = dir.write("nan.bf", beamformerFile(0.0f, NAN));
    const std::string fixedInf = dir.write("inf.bf", beamformerFile(-INFINITY, 0.5f));
    // The defaults let a row stop after the expected message. output and the paths in input,
    // present and made are names inside the test folder, except that an output starting with a
    // slash is used as it stands.
    struct Case {
        std::string conf;
        std::string output;  // none: localisation
        int exitCode;
        std::string err;
        std::string input = "in.pcm";
        std::vector<std::string> present = {};  // written before the run, removed after it
        std::vector<std::string> made = {};     // files the run writes, removed after it
    };
    // The rows with this output meet the limit on one record. 3600 s x 16000 Hz x 2 outputs x 4
    // bytes is 460800000 bytes, which the message rounds up to 440 MB, past the 256 allowed. The
    // same setting with a .wav or .pcm output is expected to run.
    const std::string ark = dir.file("o.ark");
    const std::string folder = dir.file("folder");
    const std::string isInput = "vexal, Vexal: ";
    const std::string o = dir.file("o.wav"), d = dir.file("d.wav");
    // Refusals of a value or a clash of files exit with 255, failures to open the input or output
    // with 159. The two offsets at 48000 Hz sit on either side of the int limit: in single
    // precision 44739.2422 x 48000 rounds to 2147483648, one too many, while 44739.2383 x 48000
    // gives 2147483392 and is accepted. That accepted skip is far longer than the input, 1600
    // frames or 0.0333 s, so its output is empty and a message says so.
    const Case cases[] = {
        // An output or dump that is the input file, by any path, is refused before it is opened.
        {"fe_in_path = " + in + "\n", "o.pcm", kShellMinus1,
         isInput + "fe_in_path is the input file: " + in + ", input " + in + "\n"},
        {"fe_in_path = " + in + "\n", "", kShellMinus1,
         isInput + "fe_in_path is the input file: " + in + ", input " + in + "\n"},
        {"fe_out_path = " + dir.file("sym.pcm") + "\n", "o.pcm", kShellMinus1,
         isInput + "fe_out_path is the input file: " + dir.file("sym.pcm") + ", input " + in + "\n"},
        {"", "in.pcm", kShellMinus1, isInput + "Output file is the input file: " + in + ", input " + in + "\n"},
        {"", "./in.pcm", kShellMinus1,
         isInput + "Output file is the input file: " + dir.file("./in.pcm") + ", input " + in + "\n"},
        {"", "hard.pcm", kShellMinus1,
         isInput + "Output file is the input file: " + dir.file("hard.pcm") + ", input " + in + "\n"},
        {"train_out_pooling = 1\n", "sym.pcm", kShellMinus1,
         isInput + "Output file is the input file: " + dir.file("sym.pcm") + ", input " + in + "\n"},
        // No two of the output and the dumps are one file, whether it is there yet or not.
        {"fe_out_path = " + o + "\n", "o.wav", kShellMinus1,
         isInput + "fe_out_path is the output file: " + o + ", output " + o + "\n"},
        {"fe_in_path = " + o + "\n", "o.wav", kShellMinus1,
         isInput + "fe_in_path is the output file: " + o + ", output " + o + "\n"},
        {"fe_in_path = " + d + "\nfe_out_path = " + d + "\n", "o.wav", kShellMinus1,
         isInput + "fe_out_path is the fe_in_path file: " + d + ", fe_in_path " + d + "\n"},
        {"fe_out_path = " + o + "\n", "o.wav", kShellMinus1,
         isInput + "fe_out_path is the output file: " + o + ", output " + o + "\n", "in.pcm", {"o.wav"}},
        {"fe_in_path = " + o + "\n", "o.wav", kShellMinus1,
         isInput + "fe_in_path is the output file: " + o + ", output " + o + "\n", "in.pcm", {"o.wav"}},
        {"fe_in_path = " + d + "\nfe_out_path = " + d + "\n", "o.wav", kShellMinus1,
         isInput + "fe_out_path is the fe_in_path file: " + d + ", fe_in_path " + d + "\n", "in.pcm", {"d.wav"}},
        {"fe_in_path = " + d + "\nfe_out_path = " + d + "\n", "", kShellMinus1,
         isInput + "fe_out_path is the fe_in_path file: " + d + ", fe_in_path " + d + "\n"},
        {"fe_out_path = " + dir.file("./o.wav") + "\n", "o.wav", kShellMinus1,
         isInput + "fe_out_path is the output file: " + dir.file("./o.wav") + ", output " + o + "\n"},
        {"fe_in_path = " + dir.file("sub/../o.wav") + "\n", "o.wav", kShellMinus1,
         isInput + "fe_in_path is the output file: " + dir.file("sub/../o.wav") + ", output " + o + "\n"},
        {"fe_out_path = " + dir.file("osym.wav") + "\n", "o.wav", kShellMinus1,
         isInput + "fe_out_path is the output file: " + dir.file("osym.wav") + ", output " + o + "\n", "in.pcm",
         {"o.wav"}},
        // A run refused for its output opens no dump either.
        {"fe_in_path = " + dir.file("keep.wav") + "\n", "in.pcm", kShellMinus1,
         isInput + "Output file is the input file: " + in + ", input " + in + "\n", "in.pcm", {"keep.wav"}},
        {"fe_in_path = " + dir.file("a.wav") + "\nfe_out_path = " + dir.file("b.wav") + "\n", "o.wav", 0, "",
         "in.pcm", {}, {"a.wav", "b.wav", "o.wav"}},
        {"fe_in_path = /dev/null\nfe_out_path = /dev/null\n", "/dev/null", 0, ""},
        // A folder cannot be read; an empty file is an empty run.
        {"", "o.pcm", kShellMinus97,
         "Cannot open input file: " + folder + ", vexal, PCMSource: Cannot open input file: " + folder +
             ", Is a directory.\n",
         "folder"},
        {"", "", kShellMinus97,
         "Cannot open input file: " + folder + ", vexal, PCMSource: Cannot open input file: " + folder +
             ", Is a directory\n",
         "folder"},
        {"", "o.pcm", kShellMinus97,
         "Cannot open input file: " + folder + ".wav, vexal, WavSource: Cannot open input file: " + folder +
             ".wav, Is a directory.\n",
         "folder.wav"},
        {"", "o.pcm", 0, "", "empty.pcm"},
        {"numouts = 1000000000\n", "o.pcm", kShellMinus1, "vexal, Params: numouts too large: 1000000000, at most 100\n"},
        {"pilots_as_audio = 0\nnumpilots = 2147483647\n", "o.pcm", kShellMinus1,
         "vexal, Params: numpilots too large: 2147483647, at most 100\n"},
        {"train_ark_batch_size = 0\n", "o.ark", kShellMinus97,
         "Cannot open output file: " + ark + ", vexal, Vexal: train_ark_batch_size shorter than one block: 0, 0.01.\n"},
        {"train_ark_batch_size = nan\n", "o.ark", kShellMinus1,
         "vexal, Params: Not a finite number: train_ark_batch_size = nan\n"},
        {"init_time = nan\n", "o.pcm", kShellMinus1, "vexal, Params: Not a finite number: init_time = nan\n"},
        {"init_time = 1e30\n", "o.pcm", kShellMinus1,
         "vexal, Params: init_time out of bounds: 1e+30, allowed -3600 to 3600\n"},
        // The skip is an int of frames: bounded where fsin x offset no longer fits one.
        {"train_input_offset = 1e30\n", "o.pcm", kShellMinus1,
         "vexal, Vexal: train_input_offset out of bounds: 1e+30 s at 16000 Hz, 1.6e+34 frames to skip, "
         "allowed -2147483648 to 2147483647\n"},
        {"fsin = 48000\ntrain_input_offset = 44739.2422\n", "o.pcm", kShellMinus1,
         "vexal, Vexal: train_input_offset out of bounds: 44739.2 s at 48000 Hz, 2.14748e+09 frames to skip, "
         "allowed -2147483648 to 2147483647\n"},
        {"fsin = 48000\ntrain_input_offset = 44739.2383\n", "o.pcm", 0,
         "vexal, Vexal: train_input_offset leaves no whole block, output empty: 44739.2 s, input 0.0333333 s, " +
             dir.file("in.pcm") + "\n"},
        {"train_input_len = nan\n", "o.pcm", kShellMinus1,
         "vexal, Params: Not a finite number: train_input_len = nan\n"},
        {"train_input_len = -1e30\n", "o.pcm", kShellMinus1,
         "vexal, Params: train_input_len out of bounds: -1e+30, allowed -86400 to 86400\n"},
        {"bf_model_base = " + fixedNan + "\n", "o.pcm", kShellMinus1,
         "vexal, Fixed: Beamformer weight not finite: " + fixedNan + ", look 0, bin 77, mic 1\n"},
        {"bf_model_base = " + fixedInf + "\n", "o.pcm", kShellMinus1,
         "vexal, Fixed: Look angle 0 not finite: " + fixedInf + "\n"},
        {"bf_model_base = " + fixedOk + "\n", "o.pcm", 0, ""},
        // An archive record is held whole; other outputs hold no batch.
        {"numouts = 2\ntrain_ark_batch_size = 3600\n", "o.ark", kShellMinus97,
         "Cannot open output file: " + ark +
             ", vexal, Vexal: train_ark_batch_size too large: 3600 s, 440 MB per record, at most 256 MB.\n"},
        {"numouts = 2\ntrain_ark_batch_size = 3600\n", "o.wav", 0, ""},
        {"numouts = 2\ntrain_ark_batch_size = 3600\n", "o.pcm", 0, ""},
        {"numouts = 2\ntrain_ark_batch_size = 4000\n", "o.wav", 0, ""},
        {"train_ark_batch_size = 1e30\n", "o.txt", 0, ""},
        {"train_ark_batch_size = 1e30\n", "o.ark", kShellMinus97,
         "Cannot open output file: " + ark + ", vexal, Vexal: train_ark_batch_size too large: 1e+30 s, "
         "6.10352e+28 MB per record, at most 256 MB.\n"},
    };
    for (const Case& c : cases) {
        const std::string conf = dir.write("e.conf", passThroughConf(c.conf));
        // The known content makes it visible if a refused run truncates or rewrites a file that
        // was already there.
        for (const std::string& f : c.present)
            dir.write(f, "precious");
        std::vector<std::string> args = {conf, dir.file(c.input)};
        // An empty output leaves the argument out, and two arguments select localisation. Absolute
        // names such as /dev/null must not be placed under the test folder.
        if (!c.output.empty())
            args.push_back(c.output[0] == '/' ? c.output : dir.file(c.output));
        // Taken after the configuration and the files in present are written, so a difference
        // afterwards can only come from the run.
        const std::map<std::string, std::string> before = folderFiles(dir);
        const RunResult r = runAmbrel(args, dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.conf << c.input << " " << c.output;
        // The whole error stream is compared, so a repeated or additional message fails the row,
        // and an accepted row without a message must stay silent.
        EXPECT_EQ(r.err, c.err) << c.conf << c.input << " " << c.output;
        EXPECT_TRUE(readFile(in) == recorded) << c.conf << c.input << " " << c.output;
        // Checked for exit 255 only. Comparing whole maps finds created, removed and changed files
        // alike; inside EXPECT_TRUE a mismatch does not print the contents of the files.
        if (c.exitCode == kShellMinus1)
            EXPECT_TRUE(folderFiles(dir) == before) << c.conf << c.input << " " << c.output;
        // More than 44 bytes means samples follow the WAV header, so a file that was only opened
        // and closed does not pass.
        for (const std::string& f : c.made)
            EXPECT_GT(readFile(dir.file(f)).size(), 44u) << c.conf << f;
        // Removed so that the next row starts without them: several rows need o.wav or d.wav to be
        // absent, and osym.wav has to dangle again.
        for (const std::string& f : c.present)
            std::remove(dir.file(f).c_str());
        for (const std::string& f : c.made)
            std::remove(dir.file(f).c_str());
    }
}

// A length (bf_power, aec_power, ns_power, dr_power, a grid of ssl_numscans)
// sizes a member's state with the channels: a state that would pass the budget
// (or overflow) is refused before any block, naming the keys; longer ones than
// the usual run, and 401, whose taps are fixed, does not read bf_power.
TEST(AmbrelBadInput, LengthsAreBoundedByTheirState)
{
    TempDir dir;
    writePcm16(dir.file("in.pcm"), recording(1600, 3, 2));
    struct Case {
        std::string conf;
        int exitCode;
        std::string err;
    };
    // These prefixes end at the equals sign, so each row appends only the length under test. wide
    // is the exception: it is a complete pair of settings.
    const std::string stereo = "numouts = 2\nbf_power = ";
    const std::string pilot = "vad_algorithm = 2\nbf_algorithm = 501\nbf_power = ";
    const std::string past = "vexal, BFAlgorithm: bf_power too large for ";
    // Starts with the unit, so a row writes the expected size in MB directly before it. The sizes
    // are part of the exact message; a change to how a member counts its state means new numbers
    // here.
    const std::string budget = " MB of state, at most 1024 MB\n";
    // At 16 kHz a block of 0.04 s has 640 samples. The rows with it report 625 or 640 bins where
    // the others report 160, so the same length needs far more state.
    const std::string wide = "numrefs = 0\nblock_size = 0.04\n";
    // Each row names the member that must refuse, since the message starts with it. The largest
    // int as a length shows that the size is worked out without wrapping round to a small,
    // acceptable number. The same length of -1 is refused under bf_algorithm 403 and accepted
    // under 401. The rows with 257 and 300 are meant to run to the end.
    const Case cases[] = {
        {"nummics = 64\nnumrefs = 0\nvad_algorithm = 1\nbf_algorithm = 302\nbf_power = 100\n", kShellMinus1,
         "vexal, PilotPMWF: bf_power too large for 64 mics and 160 bins with numouts 1: 100, 3918" + budget},
        {"nummics = 7\nnumrefs = 50\naec_algorithm = 100\naec_power = 100\nblock_size = 0.04\n", kShellMinus1,
         "vexal, TwoLevelAEC: aec_power too large for 50 references, 7 mics and 640 bins: 100, 4287" + budget},
        {"nummics = 32\nnumouts = 32\naec_algorithm = 101\nns_algorithm = 3\nns_power = 200\n", kShellMinus1,
         "vexal, KWSRESBatch: ns_power too large for 32 channels and 160 bins: 200, 4801" + budget},
        {"nummics = 99\nnumouts = 99\nns_algorithm = 1\nns_power = 100\nblock_size = 0.04\n", kShellMinus1,
         "vexal, PWFRES: ns_power too large for 99 channels and 640 bins: 100, 9911" + budget},
        {"nummics = 99\nnumouts = 99\nns_algorithm = 101\nns_power = 100\n", kShellMinus1,
         "vexal, NNRES: ns_power too large for 99 channels and 160 bins: 100, 2478" + budget},
        {"nummics = 99\ndr_algorithm = 2\ndr_power = 256\nblock_size = 0.04\n", kShellMinus1,
         "vexal, TwoLevelDR: dr_power too large for 99 mics and 640 bins: 256, 1619" + budget},
        {"nummics = 100\nssl_algorithm = 1\nssl_numscans = 3600\n" + wide, kShellMinus1,
         "vexal, SubbandSRP: ssl_numscans too large for 100 mics and 625 bins: 3600, 1822" + budget},
        {"nummics = 100\nssl_algorithm = 100\nssl_numscans = 3600\n" + wide, kShellMinus1,
         "vexal, PostSRP: ssl_numscans too large for 100 mics and 625 bins: 3600, 1726" + budget},
        {"nummics = 85\nbf_algorithm = 303\nbf_power = 3\n" + wide, kShellMinus1,
         "vexal, KWSMVDR: bf_power too large for 85 mics and 640 bins: 3, 1037" + budget},
        {"nummics = 7\nnumrefs = 0\nvad_algorithm = 2\nbf_algorithm = 302\nbf_power = 256\n", 0, ""},
        {"nummics = 7\naec_algorithm = 100\naec_power = 100\n", 0, ""},
        {"aec_algorithm = 101\nns_algorithm = 3\nns_power = 100\n", 0, ""},
        {"bf_algorithm = 402\n" + stereo + "100000\n", kShellMinus1,
         past + "2 mics and 160 bins: 100000, 7302 MB of state, at most 1024 MB\n"},
        {"bf_algorithm = 402\n" + stereo + "2147483647\n", kShellMinus1,
         past + "2 mics and 160 bins: 2147483647, 123355137 MB of state, at most 1024 MB\n"},
        {"bf_algorithm = 403\n" + stereo + "16385\n", kShellMinus1,
         past + "2 mics and 160 bins: 16385, 1763 MB of state, at most 1024 MB\n"},
        {"bf_algorithm = 500\n" + stereo + "2147483647\n", kShellMinus1,
         past + "2 mics and 160 bins: 2147483647, 199393281 MB of state, at most 1024 MB\n"},
        {"nummics = 7\nnumouts = 7\nbf_algorithm = 500\nbf_power = 1024\n", kShellMinus1,
         past + "7 mics and 160 bins: 1024, 1603 MB of state, at most 1024 MB\n"},
        {pilot + "1000000\n", kShellMinus1,
         past + "2 mics and 160 bins: 1000000, 95195 MB of state, at most 1024 MB\n"},
        {"bf_algorithm = 403\n" + stereo + "-1\n", kShellMinus1, "vexal, BFAlgorithm: Negative filter length: -1\n"},
        {"bf_algorithm = 401\n" + stereo + "-1\n", 0, ""},
        {"bf_algorithm = 401\n" + stereo + "300\n", 0, ""},
        {"bf_algorithm = 402\n" + stereo + "257\n", 0, ""},
        {"bf_algorithm = 403\n" + stereo + "300\n", 0, ""},
        {"bf_algorithm = 500\n" + stereo + "300\n", 0, ""},
        {pilot + "257\n", 0, ""},
    };
    for (const Case& c : cases) {
        const std::string conf = dir.write("e.conf", passThroughConf(c.conf));
        // The same three names serve each row: the configuration is rewritten and the input
        // reused, so only the settings differ between runs.
        const RunResult r = runAmbrel({conf, dir.file("in.pcm"), dir.file("o.pcm")}, dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.conf;
        EXPECT_EQ(r.err, c.err) << c.conf;
    }
}

namespace {

// Reads back what put32 writes, from the highest byte down. The cast to uint8_t matters where char
// is signed: A0 would otherwise widen to a negative number and set all the upper bits. The caller
// must make sure that four bytes exist at the offset.
uint32_t le32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

// A WAV file whose RIFF and data sizes agree with its length: it was closed.
bool wavWhole(const std::string& b)
{
    // The length is tested first, so the reads at 4 and 40 stay inside the string. A file of 3244
    // bytes must hold 3236 at offset 4 and 3200 at offset 40. This assumes the plain 44-byte
    // header, with the data size in its last four bytes.
    return b.size() >= 44 && b.compare(0, 4, "RIFF") == 0 && le32(b, 4) == b.size() - 8 &&
           le32(b, 40) == b.size() - 44;
}

}  // namespace

// A dump or output that cannot be written (a full disk) ends the run with its
// message once and the engine's error exit, never an abort; the files that can
// be closed are closed whole.
TEST(AmbrelBadInput, FileThatCannotBeWrittenEndsTheRunWithItsMessage)
{
    // On Linux this device opens normally and fails each write with "no space left", which stands
    // in for a full disk. Systems without it skip the test.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    const std::string in = dir.file("in.pcm");
    // 100 blocks of 160 frames, one second at 16 kHz, so that a failing write can show up while
    // blocks are still being processed.
    writePcm16(in, recording(160 * 100, 3, 9));
    // Two blocks stay in the stream's buffer until the dump is closed.
    const std::string shortIn = dir.file("short.pcm");
    writePcm16(shortIn, recording(160 * 2, 3, 9));
    // Gives the device a name ending in .wav, so the failure is also met on a WAV dump. The
    // expected message names the link, not the device behind it.
    const std::string fullWav = dir.file("full.wav");
    ASSERT_EQ(symlink("/dev/full", fullWav.c_str()), 0);
    const std::string pcmFailure = "vexal, PCMSink: Cannot write output file: /dev/full\n";
    struct Case {
        std::string what;
        std::string conf;
        std::vector<std::string> files;  // input, then output when enhancing
        std::string err;
        std::vector<std::string> whole;  // WAV files that must be closed whole
    };
    const std::string out = dir.file("o.wav"), dump = dir.file("dump.wav");
    // Where a dump fails, the main output is still expected to be closed whole, and in the last
    // row the dump survives the failing output. The localisation row passes no output, so it has
    // no file to check.
    const Case cases[] = {
        {"output dump", "fe_out_path = /dev/full\n", {in, out}, pcmFailure, {out}},
        {"input dump", "fe_in_path = /dev/full\n", {in, out}, pcmFailure, {out}},
        {"input dump, localisation", "fe_in_path = /dev/full\n", {in}, pcmFailure, {}},
        {"input dump failing when closed", "fe_in_path = /dev/full\n", {shortIn, out}, pcmFailure, {out}},
        {"WAV output dump", "fe_out_path = " + fullWav + "\n", {in, out},
         "vexal, PCMSink: Cannot write output file: " + fullWav + "\n", {out}},
        {"output, beside a dump", "fe_in_path = " + dump + "\n", {in, "/dev/full"}, pcmFailure, {dump}},
    };
    for (const Case& c : cases) {
        // The configuration comes first and the files follow in the order the program expects, so
        // a row with one file runs localisation and a row with two runs enhancement.
        std::vector<std::string> args = {dir.write("d.conf", passThroughConf(c.conf))};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const RunResult r = runAmbrel(args, dir);
        EXPECT_EQ(r.exitCode, kShellMinus1) << c.what;
        // An exact match, so a message printed a second time while the files are being closed
        // fails the row.
        EXPECT_EQ(r.err, c.err) << c.what;
        for (const std::string& f : c.whole)
            EXPECT_TRUE(wavWhole(readFile(f))) << c.what << ": " << f;
    }
}

// Float input: NaN and infinity become 0 with a warning naming file and frame,
// finite samples are clipped to full scale; the rest of the output is untouched.
TEST(AmbrelBadInput, FloatSamplesCannotSilenceOrSaturateTheRest)
{
    TempDir dir;
    const std::string conf = dir.write("a.conf", passThroughConf());
    const int frames = 3200;
    // Three interleaved channels, 9600 samples in all, which is the count the all-NaN and
    // all-infinite rows expect in their message.
    const std::vector<float> clean = recording(frames, 3, 3);
    const std::string wav = dir.file("in.wav");
    struct Case {
        const char* what;
        // Alters the interleaved samples in place. Frame f, channel c is at f x 3 + c, so 800 * 3
        // is the first channel of frame 800 and 800 * 3 + 2 is the reference.
        std::function<void(std::vector<float>&)> spoil;
        std::string err;
        bool silent;
    };
    // A single bad sample gives one line; several give that line for the first of them and a
    // second line with the total. The huge but finite values expect no message at all, because
    // they are clipped and not replaced.
    const Case cases[] = {
        {"one NaN", [](std::vector<float>& x) { x[800 * 3] = NAN; },
         "vexal, PCMSource: Non-finite sample replaced by 0: " + wav + ", frame 800, channel 0\n", false},
        {"one 1e38", [](std::vector<float>& x) { x[800 * 3] = 1e38f; }, "", false},
        {"one 1e20 on the reference", [](std::vector<float>& x) { x[800 * 3 + 2] = 1e20f; }, "", false},
        {"all NaN", [](std::vector<float>& x) { std::fill(x.begin(), x.end(), NAN); },
         "vexal, PCMSource: Non-finite sample replaced by 0: " + wav + ", frame 0, channel 0\n"
         "vexal, PCMSource: 9600 non-finite samples replaced by 0: " + wav + "\n", true},
        {"all infinite", [](std::vector<float>& x) { std::fill(x.begin(), x.end(), -INFINITY); },
         "vexal, PCMSource: Non-finite sample replaced by 0: " + wav + ", frame 0, channel 0\n"
         "vexal, PCMSource: 9600 non-finite samples replaced by 0: " + wav + "\n", true},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, so one row's bad samples do not carry over into the next.
        std::vector<float> in = clean;
        c.spoil(in);
        dir.write("in.wav", floatWav(in, 3));
        const RunResult r = runAmbrel({conf, wav, dir.file("o.pcm")}, dir);
        EXPECT_EQ(r.exitCode, 0) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        const std::vector<float> out = readPcm16(dir.file("o.pcm"));
        // Leaves room for an output slightly shorter than the 3200 input frames. It has to be an
        // ASSERT, because the range from 1600 used below would be invalid on a short or empty
        // output.
        ASSERT_GE(out.size(), 3000u) << c.what;
        if (c.silent) {
            // Exact zero is expected, not merely a low level: with each input sample replaced by
            // 0, the pass-through chain has nothing to put out.
            EXPECT_EQ(rms(out, 0, out.size()), 0.0) << c.what;
            continue;
        }
        // The second half, well after the bad sample, carries the signal, and at
        // most one sample sits at full scale.
        EXPECT_GT(rms(out, 1600, out.size()), 0.05) << c.what;
        // Each comparison adds 0 or 1. The threshold lies just below 1 so that the largest
        // positive 16-bit value still counts as full scale.
        int full = 0;
        for (float y : out)
            full += std::fabs(y) >= 0.999f;
        EXPECT_LE(full, 1) << c.what;
    }
}

// The header announces twice the data that follows. The run must use the part that is there, say
// so once and still exit with 0.
TEST(AmbrelBadInput, ShortDataChunkIsProcessedAndReported)
{
    TempDir dir;
    const std::string conf = dir.write("a.conf", passThroughConf());
    const std::vector<float> in = recording(1600, 3, 4);
    // 1600 frames x 3 channels x 4 bytes is 19200 bytes present; the doubled figure in the header
    // is 38400. Both numbers come back in the expected message.
    const std::string wav = dir.write("in.wav", floatWav(in, 3, 2 * 1600 * 3 * 4));
    const RunResult r = runAmbrel({conf, wav, dir.file("o.pcm")}, dir);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "vexal, PCMSource: Data chunk cut short: " + wav + ", 19200 of 38400 bytes read\n");
    // Nearly all of the 1600 frames must come out, which shows that the shortened chunk was
    // processed and not dropped; the margin allows for a slightly shorter output.
    EXPECT_GE(readPcm16(dir.file("o.pcm")).size(), 1400u);
}
