/*
 * Runs the complete engine from configuration text to output samples. A test appends settings to a
 * neutral base configuration, builds an engine from it, feeds it synthetic interleaved recordings
 * block by block and compares the result with the input, with a second engine's run or with an
 * expected error text. Where the filter banks reconstruct only approximately, the comparison is a
 * signal-to-noise ratio at the delay the engine reports; where two runs must do identical
 * arithmetic, it is exact. Tests on dump files let the engine go out of scope, or close its dumps,
 * before they look at the result.
 */
#include "vexal/Vexal.h"

#include "BeamformerFileWriter.h"
#include "ModeTestSupport.h"
#include "SignalFileTestSupport.h"
#include "TestRecording.h"
#include "vexal/sio/WavSource.h"
#include "vexal/util/Conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using vexal::Vexal;
using namespace modetest;

namespace {

// Base configuration with the high-pass, fade-in, echo canceller and gain control switched off, so
// that the output can be compared with the input. Tests append lines to it, sometimes for a key
// already set here, as with init_time = 0.1, and rely on the later line winning.
const std::string kPassThrough = "hpf_power = 0\ninit_time = 0\naec_algorithm = 0\nagc_algorithm = 0\n";

// Seeded coloured noise with a tone, independent per channel.
std::vector<float> noiseRecording(int frames, int numchs, unsigned seed, float fs = 16000.0f)
{
    std::mt19937 gen(seed);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> x(static_cast<size_t>(frames) * numchs);
    std::vector<float> prev(numchs, 0.0f);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < numchs; ++c) {
            // A one-pole low-pass colours the noise. One generator serves the channels in turn, so
            // the signal depends on the channel count as well as on the seed.
            prev[c] = 0.6f * prev[c] + noise(gen);
            // The tone lies at 300 Hz on channel 0 and 100 Hz higher on each following one, so
            // picking the wrong channel shows up clearly in an SNR.
            x[static_cast<size_t>(i) * numchs + c] =
                prev[c] + 0.2f * static_cast<float>(std::sin(2.0 * M_PI * (300.0 + 100.0 * c) * i / fs));
        }
    return x;
}

// A far-field recording on the default 7-microphone array with a reference, an echo path and noise.
// Without echo and noise the microphones carry only the tones, the same at every rate.
std::vector<float> arrayRecording(int fs, double seconds, double extraDelay = 0.0, float highestTone = 6000.0f,
                                  bool echoAndNoise = true)
{
    testsupport::RecordingSetup setup;
    setup.fs = fs;
    setup.seconds = seconds;
    setup.seed = 21;
    setup.sourceAzimuth = 40.0f;
    setup.highestTone = highestTone;
    // The delay is added in seconds, so it need not be a whole number of samples; the comparison
    // of input rates needs that.
    setup.baseDelaySeconds += extraDelay;
    setup.numrefs = 1;
    if (echoAndNoise) {
        setup.echoPath = {{0.0031, 0.3f}, {0.00725, -0.1f}};
        setup.noiseLevel = 0.003f;
    }
    return testsupport::makeRecording(setup).samples;
}

// Runs whole blocks of an interleaved recording through the engine; the outputs in order.
std::vector<float> runBlocks(Vexal& engine, const std::vector<float>& in)
{
    const int inSize = engine.inputBufferSize();
    const int outSize = engine.outputBufferSize();
    std::vector<float> out;
    std::vector<float> block(outSize);
    for (size_t start = 0; start + inSize <= in.size(); start += inSize) {
        engine.process(in.data() + start, block.data());
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// SNR in dB of y against channel c of x delayed by delay frames, from frame skip on.
double delayedSnr(const std::vector<float>& y, int ych, int ychs, const std::vector<float>& x, int xch, int xchs,
                  int delay, int skip)
{
    double sig = 0.0, err = 0.0;
    const int n = static_cast<int>(y.size()) / ychs;
    for (int i = skip; i < n; ++i) {
        const double ref = i >= delay ? x[static_cast<size_t>(i - delay) * xchs + xch] : 0.0;
        const double d = y[static_cast<size_t>(i) * ychs + ych] - ref;
        sig += ref * ref;
        err += d * d;
    }
    return 10.0 * std::log10(sig / err);
}


}  // namespace

TEST(Vexal, ConstructionChecksInOrder)
{
    struct Case {
        std::string conf;
        std::string error;
    };
    // Cases with two bad settings fix the order: with fsout = 8000 and nbitsin = 8 the sample rate
    // is reported first. Errors of the individual stages come out of the engine's constructor
    // unchanged, with their own prefix and, for some, a final newline. The bypass case fails
    // because its one output does not match the 8 default inputs, 7 microphones and a reference.
    const Case cases[] = {
        {"fsout = 8000\nnbitsin = 8\n", "vexal, Vexal: Unsupported output sample rate: 8000, required: 16000"},
        {"nbitsin = 8\nnbitsout = 8\n", "vexal, Vexal: Unsupported bits per sample: 8"},
        {"nbitsout = 12\n", "vexal, Vexal: Unsupported bits per sample: 12"},
        {"block_size = 0.025\n",
         "vexal, Vexal: Unsupported block size (second): 0.025000, required: 0.01, 0.02, 0.03, or 0.04"},
        {"numouts = 0\n", "vexal, Vexal: Illegal no. of output channels: 0"},
        {"mode = 2\n", "vexal, Vexal: Unknown mode: 2"},
        {"mode = 3\n", "vexal, TestBypass: No. of outputs not match: 1, 8"},
        {"fsin = 44100\n",
         "vexal, Decimator: Unsupported input sampling rate: 44100, required: 16000, 32000, or 48000"},
        {"hpf_power = 11\n", "vexal, HPF: Unsupported hpf_power: 11\n"},
        {"mode = 5\nnumouts = 3\n", "vexal, MISOMode: Mono or stereo outputs required: 3"},
        {"mode = 7\nblock_size = 0.03\n", "vexal, FullNSMode: 0.01 and 0.02 block size required: 0.030000"},
        {"nummics = 2\nnumouts = 3\n", "vexal, BFAlgorithm: No. of outputs exceeds no. of mics: 3, 2"},
        {"volume_type = 7\n", "vexal, VolumeCalculator: Unknown volume type: 7"},
        {"agc_algorithm = 9\n", "vexal, AGCAlgorithm: Unknown AGC algorithm: 9\n"},
    };
    for (const Case& c : cases) {
        auto p = paramsFrom(kPassThrough + c.conf);
        EXPECT_EQ(errorOf([&] { Vexal v(*p); }), c.error) << c.conf;
    }
}

TEST(Vexal, RecordsThatWouldReadOutsideTheFrameAreRefused)
{
    struct Case {
        std::function<void(vexal::Params&)> edit;
        std::string error;
    };
    // The records are edited after parsing, so these checks have to sit in the engine itself.
    // Channel order entries must lie between 0 and the input count minus 1: with 8 inputs, 8 is
    // refused. One pilot raises the count to 9, which brings chorder[8] into use and makes 9 the
    // first illegal value there. The limit applies to the sum, so 100 microphones plus the default
    // reference are too many.
    const Case cases[] = {
        {[](vexal::Params& p) { p.nummics = 0; }, "vexal, Vexal: Illegal no. of mic channels: 0"},
        {[](vexal::Params& p) { p.numrefs = -1; }, "vexal, Vexal: Illegal no. of reference channels: -1"},
        {[](vexal::Params& p) { p.chorder[3] = 8; },
         "vexal, Vexal: Illegal channel order: chorder[3] = 8, input channels: 8"},
        {[](vexal::Params& p) { p.chorder[7] = -1; },
         "vexal, Vexal: Illegal channel order: chorder[7] = -1, input channels: 8"},
        {[](vexal::Params& p) {
             p.numpilots = 1;
             p.chorder[8] = 9;
         },
         "vexal, Vexal: Illegal channel order: chorder[8] = 9, input channels: 9"},
        {[](vexal::Params& p) { p.nummics = 100; }, "vexal, Vexal: Too many input channels: 101, at most 100"},
        {[](vexal::Params& p) { p.numins = 101; }, "vexal, Vexal: Too many input channels: 101, at most 100"},
    };
    for (const Case& c : cases) {
        auto p = paramsFrom(kPassThrough);
        c.edit(*p);
        EXPECT_EQ(errorOf([&] { Vexal v(*p); }), c.error);
    }
}

TEST(Vexal, CountsAndBufferSizes)
{
    struct Case {
        std::string conf;
        int numins, numouts, inBlock, outBlock, inBytes, outBytes, delay;
    };
    // A block of 0.01 s is 160 frames at 16 kHz. At 48 kHz the input block grows to 480 frames
    // while the output stays at 160, so the 24-bit input takes 480 * 8 * 3 = 11520 bytes and the
    // 32-bit output 640. Pilots widen the input frame unless pilots_as_audio is 0. The delay
    // counts output frames: one block in these cases, except for mode 7, which needs three.
    const Case cases[] = {
        {"", 8, 1, 160, 160, 160 * 8 * 2, 160 * 2, 160},
        {"numins = 10\n", 10, 1, 160, 160, 160 * 10 * 2, 160 * 2, 160},
        {"numpilots = 2\n", 10, 1, 160, 160, 160 * 10 * 2, 160 * 2, 160},
        {"numpilots = 2\npilots_as_audio = 0\n", 8, 1, 160, 160, 160 * 8 * 2, 160 * 2, 160},
        {"fsin = 48000\nnbitsin = 24\nnbitsout = 32\n", 8, 1, 480, 160, 480 * 8 * 3, 160 * 4, 160},
        {"block_size = 0.02\nnumouts = 2\n", 8, 2, 320, 320, 320 * 8 * 2, 320 * 2 * 2, 320},
        {"mode = 7\n", 8, 1, 160, 160, 160 * 8 * 2, 160 * 2, 480},
        {"mode = 8\nblock_size = 0.03\n", 8, 1, 480, 480, 480 * 8 * 2, 480 * 2, 480},
        {"mode = 5\nnumouts = 2\n", 8, 2, 160, 160, 160 * 8 * 2, 160 * 2 * 2, 160},
    };
    for (const Case& c : cases) {
        auto p = paramsFrom(kPassThrough + c.conf);
        Vexal v(*p);
        EXPECT_EQ(v.numIns(), c.numins) << c.conf;
        EXPECT_EQ(v.numOuts(), c.numouts) << c.conf;
        EXPECT_EQ(v.inputBlockSize(), c.inBlock) << c.conf;
        EXPECT_EQ(v.outputBlockSize(), c.outBlock) << c.conf;
        EXPECT_EQ(v.inputBufferSize(), c.inBlock * c.numins) << c.conf;
        EXPECT_EQ(v.inputBufferBytes(), c.inBytes) << c.conf;
        EXPECT_EQ(v.outputBufferBytes(), c.outBytes) << c.conf;
        EXPECT_EQ(v.delay(), c.delay) << c.conf;
    }
}

TEST(Vexal, PassThroughOutputIsMicrophoneZeroDelayed)
{
    // The longer filter-bank windows reconstruct less exactly than the 0.01 s default.
    struct Case {
        std::string conf;
        double minSnr;
    };
    const Case cases[] = {
        {"mode = 4\n", 40.0}, {"mode = 5\n", 40.0}, {"mode = 8\n", 40.0},
        {"mode = 7\n", 25.0}, {"mode = 4\nblock_size = 0.02\n", 25.0}, {"mode = 7\nblock_size = 0.02\n", 25.0},
    };
    for (const Case& c : cases) {
        auto p = paramsFrom(kPassThrough + c.conf);
        Vexal v(*p);
        const std::vector<float> in = arrayRecording(16000, 0.6);
        const std::vector<float> out = runBlocks(v, in);
        // 0.6 s at 16 kHz is 9600 frames, the same total for 60 blocks of 160 and for 30 blocks of
        // 320.
        ASSERT_EQ(out.size(), 160u * 60);
        EXPECT_GT(delayedSnr(out, 0, 1, in, 0, 8, v.delay(), 1000), c.minSnr) << c.conf;
        // One frame off is far worse: the reported delay is the real one.
        EXPECT_LT(delayedSnr(out, 0, 1, in, 0, 8, v.delay() + 1, 1000), 15.0) << c.conf;
    }
}

TEST(Vexal, PermutedChannelsWithMatchingOrderGiveTheSameOutput)
{
    const int numchs = 8;
    const std::vector<float> in = arrayRecording(16000, 0.2);
    // Three outputs are compared so that more than microphone 0 has to come from the right place.
    auto p = paramsFrom(kPassThrough + "numouts = 3\n");
    Vexal plain(*p);
    const std::vector<float> expected = runBlocks(plain, in);

    // Input channel perm[j] carries logical channel j.
    const int perm[numchs] = {5, 2, 7, 0, 3, 6, 1, 4};
    std::vector<float> shuffled(in.size());
    for (size_t i = 0; i < in.size() / numchs; ++i)
        for (int j = 0; j < numchs; ++j)
            shuffled[i * numchs + perm[j]] = in[i * numchs + j];
    auto q = paramsFrom(kPassThrough + "numouts = 3\nchorder = 5,2,7,0,3,6,1,4\n");
    Vexal permuted(*q);
    EXPECT_EQ(runBlocks(permuted, shuffled), expected);
}

TEST(Vexal, HigherInputRatesComeCloseToTheSixteenKilohertzRun)
{
    // Output frame m of the decimator is its filter output at input m * f + f - 1, 15 input
    // samples late: (16 - f) / f output frames. A 16 kHz recording made that much later
    // gives the same output.
    auto base = paramsFrom(kPassThrough);
    for (int fs : {32000, 48000}) {
        const int f = fs / 16000;
        // For 32 kHz this is 14 / 2 = 7 output frames, for 48 kHz 13 / 3 = 4.33. The fraction is
        // why the delay goes into the synthesis in seconds instead of shifting the samples
        // afterwards.
        const double late = (16.0 - f) / f / 16000.0;
        Vexal v16(*base);
        const std::vector<float> y16 = runBlocks(v16, arrayRecording(16000, 0.5, late, 5000.0f, false));
        auto p = paramsFrom(kPassThrough + "fsin = " + std::to_string(fs) + "\n");
        Vexal v(*p);
        // Tones stop at 5000 Hz, well below the 8 kHz limit of the output rate, and echo and noise
        // are off because the recordings must agree at the different rates.
        const std::vector<float> y = runBlocks(v, arrayRecording(fs, 0.5, 0.0, 5000.0f, false));
        ASSERT_EQ(y.size(), y16.size());
        EXPECT_GT(delayedSnr(y, 0, 1, y16, 0, 1, 0, 800), 35.0) << fs;
    }
}

TEST(Vexal, FadeInScalesTheFirstBlocks)
{
    // The chain is linear, so a faded run equals a plain run on input faded by hand.
    const int n = 10;  // init_time 0.1 at 0.01 s
    const std::vector<float> in = noiseRecording(160 * 30, 8, 13);
    std::vector<float> faded = in;
    for (int b = 0; b < n; ++b) {
        // Block 0 is scaled by 0.01, block 5 by 0.505 and block 9 by 0.901; from block 10 on the
        // input is untouched. The comparison below is exact, so the order of operations and the
        // mix of double arithmetic with float constants matter: a rearranged formula could differ
        // in the last bit.
        const float factor = static_cast<float>(static_cast<double>(b) * static_cast<double>(0.99f) / n +
                                                static_cast<double>(0.01f));
        // The factor is constant within a block and covers the full input frame, the reference
        // included.
        for (int i = 0; i < 160 * 8; ++i)
            faded[static_cast<size_t>(b) * 160 * 8 + i] *= factor;
    }
    auto p = paramsFrom(kPassThrough + "init_time = 0.1\n");
    auto q = paramsFrom(kPassThrough);
    Vexal withFade(*p);
    Vexal plain(*q);
    EXPECT_EQ(runBlocks(withFade, in), runBlocks(plain, faded));
}

TEST(Vexal, GainReachesTheBeamformerOutput)
{
    const std::vector<float> in = noiseRecording(160 * 20, 8, 14);
    auto p = paramsFrom(kPassThrough);
    // The fixed gain takes effect although agc_algorithm is 0. The rest of the chain is linear, so
    // the whole output doubles.
    auto q = paramsFrom(kPassThrough + "agc_gain = 2.0\n");
    Vexal one(*p);
    Vexal two(*q);
    const std::vector<float> a = runBlocks(one, in);
    const std::vector<float> b = runBlocks(two, in);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(b[i], 2.0f * a[i], 1e-5f) << i;
}

TEST(Vexal, BytesMatchFloatsAndUnnamedChannelsDumpAsZeros)
{
    const std::string dump = sio_test::scratchPath("dump.wav");
    const int numins = 10;
    // The order names inputs 9 down to 2, one for each of the 8 logical channels. Inputs 0 and 1
    // are left unnamed, and those are the ones the dump must show as zeros.
    auto p = paramsFrom(kPassThrough + "numins = 10\nnumouts = 2\nchorder = 9,8,7,6,5,4,3,2\nfe_in_path = " +
                        dump + "\n");
    const std::vector<float> in = noiseRecording(160 * 5, numins, 15);
    std::vector<unsigned char> bytes(in.size() * 2);
    std::vector<float> quantised(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        vexal::floatToInt16(in[i], &bytes[2 * i]);
        // The float engine gets the values as they read back from 16 bits. With the unrounded
        // noise its input would differ from what the byte engine decodes, and the outputs could
        // not match exactly.
        quantised[i] = vexal::int16ToFloat(&bytes[2 * i]);
    }
    auto q = paramsFrom(kPassThrough + "numins = 10\nnumouts = 2\nchorder = 9,8,7,6,5,4,3,2\n");
    Vexal floats(*q);
    const std::vector<float> expected = runBlocks(floats, quantised);
    {
        Vexal v(*p);
        ASSERT_EQ(v.inputBufferBytes(), 160 * numins * 2);
        std::vector<char> out(v.outputBufferBytes());
        std::vector<unsigned char> wanted(out.size());
        for (int b = 0; b < 5; ++b) {
            v.processBytes(reinterpret_cast<const char*>(bytes.data()) + b * v.inputBufferBytes(), out.data());
            // The float results go through the array converter, so the byte output is held to the
            // same rounding and clipping.
            vexal::floatsToInt16Bytes(expected.data() + b * v.outputBufferSize(), wanted.data(),
                                      v.outputBufferSize());
            ASSERT_EQ(0, std::memcmp(out.data(), wanted.data(), out.size())) << "block " << b;
        }
    }
    vexal::sio::WavSource source(dump.c_str());
    ASSERT_EQ(source.numChannels(), numins);
    std::vector<float> frame(numins);
    int frames = 0;
    // Dumped frames keep the input layout and not the logical order: input 9 is logical channel 0
    // but is still found in column 9.
    while (source.read(frame.data(), 1) == 1) {
        EXPECT_EQ(frame[0], 0.0f);
        EXPECT_EQ(frame[1], 0.0f);
        EXPECT_EQ(frame[9], quantised[static_cast<size_t>(frames) * numins + 9]);
        ++frames;
    }
    EXPECT_EQ(frames, 160 * 5);
    source.close();
}

// The text dump has one line per frame. Of three processed blocks, only the middle one has an
// output buffer, so 160 lines are expected and not 480; a null output is allowed and adds nothing.
TEST(Vexal, OutputDumpHoldsOnlyBlocksWithAnOutput)
{
    const std::string dump = sio_test::scratchPath("dump.txt");
    {
        auto p = paramsFrom(kPassThrough + "fe_out_path = " + dump + "\n");
        Vexal v(*p);
        std::vector<float> in(v.inputBufferSize(), 0.1f);
        std::vector<float> out(v.outputBufferSize());
        v.process(in.data(), nullptr);
        v.process(in.data(), out.data());
        v.process(in.data(), nullptr);
    }
    const std::string text = [&] {
        std::FILE* f = std::fopen(dump.c_str(), "rb");
        std::string s;
        char buf[4096];
        size_t n;
        // If the file cannot be opened the text stays empty, and the line count below fails
        // instead of the read crashing.
        while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        if (f)
            std::fclose(f);
        return s;
    }();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 160);
}

// A dump that cannot be written is raised once, where it fails: by the block
// whose write fails, or by closeDumps when it fails only on its last flush.
// The destructor never raises; it prints what it could not finish.
TEST(Vexal, DumpThatCannotBeWrittenIsRaisedOnceAndCleanUpNeverRaises)
{
    // On Linux this device can be opened for writing, but writes to it fail as on a full disk.
    // Elsewhere the test is skipped.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    const std::string failure = "vexal, PCMSink: Cannot write output file: /dev/full";
    {
        auto p = paramsFrom(kPassThrough + "fe_out_path = /dev/full\n");
        Vexal v(*p);
        std::vector<float> in(v.inputBufferSize(), 0.1f), out(v.outputBufferSize());
        std::string raised;
        // Output is buffered, so the first blocks may succeed and the failure appears at some
        // later one. The bound of 1000 blocks ends the loop if no error is raised at all.
        for (int b = 0; b < 1000 && raised.empty(); ++b)
            raised = errorOf([&] { v.process(in.data(), out.data()); });
        EXPECT_EQ(raised, failure);
        // The failed dump is gone: blocks go on, and nothing is left to fail.
        EXPECT_EQ(errorOf([&] { v.process(in.data(), out.data()); }), "");
        EXPECT_EQ(errorOf([&] { v.closeDumps(); }), "");
    }
    {
        // One block of two channels stays in the stream's buffer until the dump is flushed.
        auto p = paramsFrom(kPassThrough + "nummics = 2\nnumrefs = 0\nfe_in_path = /dev/full\n");
        Vexal v(*p);
        std::vector<float> in(v.inputBufferSize(), 0.1f), out(v.outputBufferSize());
        EXPECT_EQ(errorOf([&] { v.process(in.data(), out.data()); }), "");
        // The flush is where the buffered block first fails. The error is handed out once; closing
        // again finds no dump left and stays quiet.
        EXPECT_EQ(errorOf([&] { v.closeDumps(); }), failure);
        EXPECT_EQ(errorOf([&] { v.closeDumps(); }), "");
    }
    // Capturing starts before the scope and is read after it, because the message is printed while
    // the engine is being destroyed.
    testing::internal::CaptureStderr();
    {
        auto p = paramsFrom(kPassThrough + "nummics = 2\nnumrefs = 0\nfe_in_path = /dev/full\n");
        Vexal v(*p);
        std::vector<float> in(v.inputBufferSize(), 0.1f), out(v.outputBufferSize());
        v.process(in.data(), out.data());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), failure + "\n");
}

TEST(Vexal, SingleOutputModeWidensWithTheProbabilityInPlace)
{
    // One microphone, no reference: the two-channel output is wider than the input block.
    auto p = paramsFrom(kPassThrough + "mode = 5\nnummics = 1\nnumrefs = 0\nnumouts = 2\n");
    Vexal v(*p);
    ASSERT_EQ(v.outputBufferSize(), 320);
    const std::vector<float> in = noiseRecording(160 * 20, 1, 16);
    const std::vector<float> out = runBlocks(v, in);
    // The odd positions hold the probability, which stays exactly 0 in this configuration.
    for (size_t i = 0; i < out.size() / 2; ++i)
        ASSERT_EQ(out[2 * i + 1], 0.0f) << "probability of frame " << i;
    EXPECT_GT(delayedSnr(out, 0, 2, in, 0, 1, v.delay(), 1000), 40.0);
    std::vector<float> block(v.inputBufferSize(), 0.0f);
    v.process(block.data(), nullptr);  // the widened output stays inside the engine's block
}

TEST(Vexal, LevelsAreMeteredAtTheConfiguredPoint)
{
    struct Case {
        std::string conf;
        float v0, v1;
    };
    // Microphone 0 carries 0.5, microphone 1 carries 0.25, the reference 0.9.
    const Case cases[] = {
        {"volume_type = 2\nvolume_position = 0\n", 0.5f, 0.25f},
        {"volume_type = 4\nvolume_position = 1\nnumouts = 2\n", 50.0f, 25.0f},
        // The single-output mode meters its one enhanced channel, not the probability beside it.
        {"volume_type = 4\nvolume_position = 1\nnumouts = 2\nmode = 5\n", 50.0f, 0.0f},
    };
    for (const Case& c : cases) {
        auto p = paramsFrom(kPassThrough + "nummics = 2\nnumrefs = 1\n" + c.conf);
        Vexal v(*p);
        std::vector<float> in(v.inputBufferSize());
        for (int i = 0; i < 160; ++i) {
            in[3 * i] = 0.5f;
            in[3 * i + 1] = 0.25f;
            in[3 * i + 2] = 0.9f;
        }
        // Twenty blocks give the filter banks and the meter time to settle. Metering does not
        // depend on an output buffer being passed.
        for (int b = 0; b < 20; ++b)
            v.process(in.data(), nullptr);
        EXPECT_NEAR(v.volume(0), c.v0, 0.02f * c.v0) << c.conf;
        // The tolerance is 2 % of the expected level, so an expected 0 has to be met exactly.
        EXPECT_NEAR(v.volume(1), c.v1, 0.02f * c.v1) << c.conf;
        // Channel 2 carries the loud reference, and its level must not appear among the metered
        // ones.
        EXPECT_EQ(v.volume(2), 0.0f) << c.conf;
    }
}

TEST(Vexal, StateFilesAreEmptyAndUnopenablePathsRefused)
{
    auto p = paramsFrom(kPassThrough);
    Vexal v(*p);
    const std::string path = sio_test::scratchPath("vexal.state");
    // Saving still creates the file, with no content, and loading that empty file afterwards must
    // succeed. A path that cannot be opened raises an error in both directions.
    v.save(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), EOF);
    std::fclose(f);
    v.load(path.c_str());
    EXPECT_EQ(errorOf([&] { v.load("/nonexistent/state"); }),
              "vexal, Vexal: Cannot open input file: /nonexistent/state");
    EXPECT_EQ(errorOf([&] { v.save("/nonexistent/state"); }),
              "vexal, Vexal: Cannot open output file: /nonexistent/state");
}

TEST(Vexal, MergedReferencesKeepTheConfiguredCount)
{
    // Merging happens inside the engine. Callers still supply frames with 7 microphones plus the
    // configured references, so numRefs() and numIns() must not report the merged count.
    for (int refs : {1, 3}) {
        auto p = paramsFrom(kPassThrough + "aec_merge_refs = 1\nnumrefs = " + std::to_string(refs) + "\n");
        Vexal v(*p);
        EXPECT_EQ(v.numRefs(), refs);
        EXPECT_EQ(v.numIns(), 7 + refs);
        // The merged block is narrower than the input frame; a run must stay inside it.
        const std::vector<float> in = noiseRecording(160 * 5, 7 + refs, 17);
        EXPECT_EQ(runBlocks(v, in).size(), 160u * 5);
    }
}

TEST(Vexal, FixedBeamformerFileFeedsTheChain)
{
    // Look -30 picks microphone 2, look 30 picks microphone 3.
    testsupport::BeamformerFile file = testsupport::emptyBeamformers({-30.0f, 30.0f}, 160, 4);
    // The arguments are look, microphone and bin. A weight of 1 on one microphone in each bin
    // turns a look into a plain copy of that microphone, so the output tells which look was used.
    for (int bin = 0; bin < 160; ++bin) {
        file.weight(0, 2, bin) = 1.0f;
        file.weight(1, 3, bin) = 1.0f;
    }
    const std::string path = sio_test::scratchPath("model.bf");
    ASSERT_TRUE(file.write(path));
    struct Case {
        std::string conf;
        int mic0, mic1;  // microphones that outputs 0 and 1 carry
    };
    // Without bf_look the two outputs carry the two looks in file order. With bf_look = 30 and
    // algorithm 1 both outputs take the second look and so microphone 3. Without a model file,
    // outputs 0 and 1 are simply microphones 0 and 1.
    const Case cases[] = {
        {"bf_algorithm = 0\nbf_model_base = " + path + "\n", 2, 3},
        {"bf_algorithm = 0\nmode = 8\nbf_model_base = " + path + "\n", 2, 3},
        {"bf_algorithm = 1\nbf_model_base = " + path + "\n", 2, 3},
        {"bf_algorithm = 1\nbf_look = 30\nbf_model_base = " + path + "\n", 3, 3},
        {"bf_algorithm = 0\n", 0, 1},
    };
    const std::vector<float> in = noiseRecording(160 * 30, 5, 18);
    for (const Case& c : cases) {
        auto p = paramsFrom(kPassThrough + "nummics = 4\nnumrefs = 1\nnumouts = 2\n" + c.conf);
        Vexal v(*p);
        const std::vector<float> out = runBlocks(v, in);
        // Frames have 5 channels, 4 microphones and a reference. The channels carry independent
        // noise, so a wrong microphone cannot come near 40 dB.
        EXPECT_GT(delayedSnr(out, 0, 2, in, c.mic0, 5, v.delay(), 1000), 40.0) << c.conf;
        EXPECT_GT(delayedSnr(out, 1, 2, in, c.mic1, 5, v.delay(), 1000), 40.0) << c.conf;
    }
}

TEST(Vexal, SteeringReachesTheFixedBeamformer)
{
    // The weights stay empty because only the chosen look is checked and no audio is run. The
    // configured 80 degrees snaps to the nearest look in the file, 90.
    testsupport::BeamformerFile file = testsupport::emptyBeamformers({-30.0f, 30.0f, 90.0f}, 160, 4);
    const std::string path = sio_test::scratchPath("model.bf");
    ASSERT_TRUE(file.write(path));
    auto p = paramsFrom(kPassThrough + "nummics = 4\nbf_algorithm = 1\nbf_look = 80\nbf_model_base = " + path + "\n");
    Vexal v(*p);
    EXPECT_EQ(v.look(0), 90.0f);
    // The nearest look is found by plain difference, without wrapping at 180 degrees: -170 is 140
    // from -30 and 260 from 90, so -30 wins although 90 is closer around the circle. At 0 the
    // looks -30 and 30 are equally far, and the first is kept.
    const float steer[][2] = {{25.0f, 30.0f}, {-170.0f, -30.0f}, {0.0f, -30.0f}};
    for (const auto& s : steer) {
        v.setLook(0, s[0]);
        EXPECT_EQ(v.look(0), s[1]) << "steered to " << s[0];
    }
    // Without a direction of its own the beamformer reads 0 and the VAD's look (0) is reported.
    auto q = paramsFrom(kPassThrough + "bf_look = 45\n");
    Vexal plain(*q);
    EXPECT_EQ(plain.look(0), 0.0f);
}

TEST(Vexal, DelayAlignmentWithoutReferencesIsSkipped)
{
    // The delay alignment is switched on with nothing to align to. The microphones must then pass
    // with no added delay, as if it were off.
    auto p = paramsFrom(kPassThrough + "numrefs = 0\naec_tde_active = 1\n");
    Vexal v(*p);
    const std::vector<float> in = noiseRecording(160 * 20, 7, 19);
    EXPECT_GT(delayedSnr(runBlocks(v, in), 0, 1, in, 0, 7, v.delay(), 1000), 40.0);
}

TEST(Vexal, FixedOffsetDelaysMicrophonesBeforeTheAnalysis)
{
    // A positive offset delays the microphones (a negative one the references) by that many samples.
    struct Case {
        std::string conf;
        int extraDelay;
    };
    // At 16 kHz 0.02 s is 320 samples and 0.01 s is 160. The negative offset holds back the
    // references instead, so microphone 0 keeps the engine's normal delay.
    const Case cases[] = {
        {"aec_tde_active = 1\naec_tde_refoffset = 0.02\n", 320},
        {"aec_tde_active = 1\naec_tde_refoffset = -0.02\n", 0},
        {"aec_tde_active = 1\naec_tde_refoffset = 0.01\nmode = 5\n", 160},
        {"aec_tde_active = 1\naec_tde_refoffset = 0.01\nmode = 7\n", 160},
    };
    const std::vector<float> in = arrayRecording(16000, 0.5);
    for (const Case& c : cases) {
        auto p = paramsFrom(kPassThrough + c.conf);
        Vexal v(*p);
        const std::vector<float> out = runBlocks(v, in);
        // The offset adds to the delay the engine reports, which does not include it. In mode 7
        // that makes 480 + 160 = 640 frames, still inside the 1200 that are skipped.
        EXPECT_GT(delayedSnr(out, 0, 1, in, 0, 8, v.delay() + c.extraDelay, 1200), 25.0) << c.conf;
    }
}

// A NaN or infinite sample poisons the filters' states; the chain is rebuilt
// and then runs on as a fresh engine would, instead of silencing the rest.
TEST(Vexal, NonFiniteStateResetsTheStagesInsteadOfSilencingTheRun)
{
    const std::string conf = "init_time = 0\naec_algorithm = 0\nagc_algorithm = 0\n";  // high-pass on
    const int blocks = 30;
    const int bad = 5;
    const size_t perBlock = 160 * 8;
    for (float poison : {NAN, INFINITY, -INFINITY}) {
        SCOPED_TRACE(poison);
        std::vector<float> in = noiseRecording(160 * blocks, 8, 17);
        // The bad value goes into frame 40 of block 5, on channel 0, so the block starts with good
        // samples and fails part way through.
        in[bad * perBlock + 40 * 8] = poison;
        auto p = paramsFrom(conf);
        Vexal engine(*p);
        ::testing::internal::CaptureStderr();
        const std::vector<float> out = runBlocks(engine, in);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The exact text also proves that the reset happens once: a state that stayed poisoned
        // would be reported again for later blocks.
        EXPECT_EQ(err, "vexal, Vexal: Processing state not finite, stages reset at block 5\n");

        // From the block after the reset on, the output is a fresh engine's on the rest.
        Vexal fresh(*p);
        // The fresh engine starts at block 6, right after the bad one. With init_time at 0 neither
        // engine fades in, so exact equality shows that nothing of the earlier state is left.
        const std::vector<float> rest(in.begin() + (bad + 1) * perBlock, in.end());
        const std::vector<float> expected = runBlocks(fresh, rest);
        const std::vector<float> tail(out.begin() + (bad + 1) * 160, out.end());
        ASSERT_EQ(tail.size(), expected.size());
        EXPECT_EQ(tail, expected);
        // This covers the whole run, so the block containing the bad sample must give finite
        // output too.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(std::isfinite(out[i])) << i;
        // Two silent outputs would also be equal, so the tail has to contain a real signal.
        EXPECT_GT(*std::max_element(tail.begin(), tail.end()), 0.01f);
    }
}
