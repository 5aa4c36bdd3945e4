/*
 * Writes one generated signal through each sink to a scratch file, has the sox tools decode it,
 * and compares the samples with values computed here from the floats. Each parameterised test runs
 * once per pairing of sample width and channel count, and skips itself where soxi is not found.
 * The WAV test also checks what soxi reads from the header; the raw test has to tell sox the
 * format.
 */
#include "SignalFileTestSupport.h"

#include "vexal/sio/PCMSink.h"
#include "vexal/sio/WavSink.h"

#include <cmath>

using namespace sio_test;
using vexal::sio::PCMSink;
using vexal::sio::WavSink;

namespace {

struct Shape {
    int bits;
    int channels;
};

class SoxInterop : public ::testing::TestWithParam<Shape> {};

bool haveSox()
{
    // The shell's command -v prints something for a program it finds and nothing otherwise.
    return !runCommand("command -v soxi").empty();
}

// sox's decoding, as 32-bit integers, must hold each sample rounded and saturated at its width.
void expectSoxSamples(const std::vector<int32_t>& got, const std::vector<float>& in, int bits)
{
    // Stops here on a length mismatch, so the loop below cannot index past got.
    ASSERT_EQ(got.size(), in.size());
    const double scale = std::ldexp(1.0, bits - 1);
    for (size_t i = 0; i < in.size(); i++) {
        // Halves round upwards, then the value saturates. At 16 bits scale is 32768, so 1.5 gives
        // 49152 and is held to 32767, while -1.5 is held to -32768.
        const double v = std::fmax(-scale, std::fmin(scale - 1, std::floor(static_cast<double>(in[i]) * scale + 0.5)));
        // Sox puts narrower samples in the top bits of the 32, so 32767 at 16 bits becomes 32767 *
        // 65536 = 2147418112.
        const int64_t expected = static_cast<int64_t>(v) * (int64_t{1} << (32 - bits));
        ASSERT_EQ(got[i], expected) << "sample " << i;
    }
}

std::string soxi(const std::string& option, const std::string& path)
{
    std::string out = runCommand("soxi " + option + " '" + path + "'");
    // Without the trailing newline the result can be compared directly with a plain string.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

}  // namespace

// sox reads what the WAV sink writes with the same channel count, rate, width, length and samples.
TEST_P(SoxInterop, SoxReadsWavWithTheSameHeaderFactsAndSamples)
{
    if (!haveSox())
        GTEST_SKIP() << "sox is not installed";
    const Shape s = GetParam();
    const int frames = 321;
    const std::vector<float> in = testSignal(frames, s.channels);
    const std::string path = scratchPath("sox.wav");
    {
        // The inner scope ends the sink before sox opens the path.
        WavSink sink(44100, s.bits, s.channels, path.c_str());
        sink.write(in.data(), frames);
        sink.flush();
        sink.close();
    }
    EXPECT_EQ(soxi("-c", path), std::to_string(s.channels));
    EXPECT_EQ(soxi("-r", path), "44100");
    EXPECT_EQ(soxi("-b", path), std::to_string(s.bits));
    EXPECT_EQ(soxi("-s", path), std::to_string(frames));
    EXPECT_EQ(soxi("-e", path), "Signed Integer PCM");

    expectSoxSamples(soxInt32(path), in, s.bits);
}

TEST_P(SoxInterop, SoxReadsRawPcmWithTheSameSamples)
{
    if (!haveSox())
        GTEST_SKIP() << "sox is not installed";
    const Shape s = GetParam();
    const int frames = 321;
    const std::vector<float> in = testSignal(frames, s.channels);
    const std::string path = scratchPath("sox.raw");
    {
        PCMSink sink(s.bits, s.channels, path.c_str());
        sink.write(in.data(), frames);
        sink.flush();
        sink.close();
    }
    // Raw data has no header, so width and channels must match the sink's. The rate only satisfies
    // sox: nothing is resampled.
    const std::string raw = runCommand("sox -t raw -r 16000 -e signed-integer -L -b " + std::to_string(s.bits) +
                                       " -c " + std::to_string(s.channels) + " '" + path +
                                       "' -t raw -e signed-integer -b 32 -L -");
    std::vector<int32_t> got(raw.size() / 4);
    std::memcpy(got.data(), raw.data(), got.size() * 4);
    expectSoxSamples(got, in, s.bits);
}

INSTANTIATE_TEST_SUITE_P(WidthsAndChannels, SoxInterop,
                         ::testing::Values(Shape{16, 1}, Shape{16, 2}, Shape{16, 8}, Shape{24, 1}, Shape{24, 2},
                                           Shape{24, 8}, Shape{32, 1}, Shape{32, 2}, Shape{32, 8}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             // Gives suffixes such as 16bit_2ch; gtest needs them unique and made
                             // of letters, digits and underscores.
                             return std::to_string(info.param.bits) + "bit_" + std::to_string(info.param.channels) +
                                    "ch";
                         });
