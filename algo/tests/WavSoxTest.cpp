/*
 * Writes wav files with the sink and lets the sox tools judge them, so a mistake shared by the
 * project's own reader and writer cannot hide. The test runs for each listed pair of sample width
 * and channel count, first comparing the header facts from soxi and then each decoded sample.
 * Where soxi is absent the tests are skipped.
 */
#include "SignalFileTestSupport.h"

#include "vexal/sio/WavSink.h"

#include <cmath>

using namespace sio_test;
using vexal::sio::WavSink;

namespace {

struct Shape {
    int bits;
    int channels;
};

class WavSoxInterop : public ::testing::TestWithParam<Shape> {};

std::string soxi(const std::string& option, const std::string& path)
{
    // The quotes keep a path with spaces together as one shell argument.
    std::string out = runCommand("soxi " + option + " '" + path + "'");
    // The tool ends its answer with a newline, which would break the exact comparisons.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

}  // namespace

// sox reads what the sink writes with the same channel count, rate, width, length and samples.
TEST_P(WavSoxInterop, SoxReadsTheSameHeaderFactsAndSamples)
{
    // The shell prints the command's path if it exists and nothing otherwise.
    if (runCommand("command -v soxi").empty())
        GTEST_SKIP() << "sox is not installed";
    const Shape s = GetParam();
    const int frames = 321;
    const std::vector<float> in = testSignal(frames, s.channels);
    const std::string path = scratchPath("sox.wav");
    {
        WavSink sink(44100, s.bits, s.channels, path.c_str());
        sink.write(in.data(), frames);
        sink.flush();
        // The sizes in the header are final only after close(), so sox must not look at the file
        // earlier.
        sink.close();
    }
    EXPECT_EQ(soxi("-c", path), std::to_string(s.channels));
    EXPECT_EQ(soxi("-r", path), "44100");
    EXPECT_EQ(soxi("-b", path), std::to_string(s.bits));
    // soxi counts samples per channel, hence frames and not frames times channels.
    EXPECT_EQ(soxi("-s", path), std::to_string(frames));
    EXPECT_EQ(soxi("-e", path), "Signed Integer PCM");

    const std::vector<int32_t> got = soxInt32(path);
    ASSERT_EQ(got.size(), in.size());
    const double scale = std::ldexp(1.0, s.bits - 1);
    for (size_t i = 0; i < in.size(); i++) {
        // Repeats the sink's rounding: scale, round half up, clip to the integer range. At 16 bits
        // 1.0 becomes 32767 and -1.0 becomes -32768.
        const double v = std::fmax(-scale, std::fmin(scale - 1, std::floor(static_cast<double>(in[i]) * scale + 0.5)));
        // sox delivers narrower samples in the top bits of 32, so a 16-bit 8192 is expected as
        // 8192 * 65536. Multiplying avoids shifting a negative number.
        const int64_t expected = static_cast<int64_t>(v) * (int64_t{1} << (32 - s.bits));
        ASSERT_EQ(got[i], expected) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(WidthsAndChannels, WavSoxInterop,
                         ::testing::Values(Shape{16, 1}, Shape{16, 2}, Shape{16, 8}, Shape{24, 1}, Shape{24, 2},
                                           Shape{24, 8}, Shape{32, 1}, Shape{32, 2}, Shape{32, 8}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             return std::to_string(info.param.bits) + "bit_" + std::to_string(info.param.channels) +
                                    "ch";
                         });
