/*
 * Exercises PCMSink and PCMSource on real files, checking the stored bytes as well as the samples
 * read back. The expected integers are worked out here, apart from the classes under test, by
 * expectedInteger and storedInteger. Further tests pin down when the sink's buffer reaches the
 * stream, how partial frames and stray bytes at the end are treated, and the exact texts of
 * failures. A sink has to be flushed before it is closed, or its last partial buffer is lost.
 */
#include "SignalFileTestSupport.h"

#include "vexal/sio/PCMSink.h"
#include "vexal/sio/PCMSource.h"

#include <cmath>
#include <memory>
#include <sys/stat.h>

using namespace sio_test;
using vexal::sio::PCMSink;
using vexal::sio::PCMSource;

namespace {

// The integer a sample must be stored as: rounded half up, saturated to the width.
int64_t expectedInteger(float x, int bits)
{
    // At 16 bits the scale is 32768: 0.5 becomes 16384, while 1.0 would be 32768 and is held at
    // 32767. The work is done in double because a float cannot hold 2147483647, the upper limit at
    // 32 bits.
    const double scale = std::ldexp(1.0, bits - 1);
    const double v = std::floor(static_cast<double>(x) * scale + 0.5);
    return static_cast<int64_t>(std::fmax(-scale, std::fmin(scale - 1, v)));
}

// Assembles a little-endian sample, then moves its sign bit to bit 63 so that the shift back down
// extends the sign. The bytes 00 C0 give 0xC000, which comes out as -16384. The caller must ensure
// that all the sample's bytes lie inside b.
int64_t storedInteger(const std::vector<unsigned char>& b, size_t at, int bytes)
{
    uint64_t u = 0;
    for (int i = 0; i < bytes; i++)
        u |= static_cast<uint64_t>(b[at + i]) << (8 * i);
    const int shift = 64 - 8 * bytes;
    return static_cast<int64_t>(u << shift) >> shift;
}

struct Shape {
    int bits;
    int channels;
};

class PcmRoundTrip : public ::testing::TestWithParam<Shape> {};

}  // namespace

// 333 frames cross the 160-frame buffer twice and leave a partial buffer for flush().
TEST_P(PcmRoundTrip, SamplesSurviveWriteAndReadAtEveryWidth)
{
    const Shape s = GetParam();
    const int frames = 333;
    const std::vector<float> in = testSignal(frames, s.channels);
    const std::string path = scratchPath("pcm.raw");
    {
        // The sink lives in its own scope, so it is closed and destroyed before the file is read
        // back.
        PCMSink sink(s.bits, s.channels, path.c_str());
        EXPECT_EQ(sink.numChannels(), s.channels);
        EXPECT_EQ(sink.bitsPerSample(), s.bits);
        sink.write(in.data(), frames);
        sink.flush();
        sink.close();
    }
    const std::vector<unsigned char> bytes = readBytes(path);
    const int width = s.bits / 8;
    // This has to be an ASSERT: the loop below indexes bytes by the sample count and would run
    // past the end of a shorter file.
    ASSERT_EQ(bytes.size(), in.size() * width);
    for (size_t i = 0; i < in.size(); i++)
        ASSERT_EQ(storedInteger(bytes, i * width, width), expectedInteger(in[i], s.bits)) << "sample " << i;

    PCMSource source(s.bits, s.channels, path.c_str());
    EXPECT_EQ(source.numChannels(), s.channels);
    // There is room for one frame more than the file holds, so read can be asked for 334 frames
    // and must answer 333.
    std::vector<float> out(in.size() + s.channels, 7.0f);
    EXPECT_EQ(source.read(out.data(), frames + 1), frames);
    // At 32 bits the conversion to float rounds the integer to 24 significant bits. The division
    // by a power of two adds no further error, so exact equality can be expected.
    const float scale = std::ldexp(1.0f, s.bits - 1);
    for (size_t i = 0; i < in.size(); i++)
        ASSERT_EQ(out[i], static_cast<float>(expectedInteger(in[i], s.bits)) / scale) << "sample " << i;
    float x;
    EXPECT_FALSE(source.readSample(x));
    source.close();
}

INSTANTIATE_TEST_SUITE_P(WidthsAndChannels, PcmRoundTrip,
                         ::testing::Values(Shape{16, 1}, Shape{16, 2}, Shape{16, 8}, Shape{24, 1}, Shape{24, 2},
                                           Shape{24, 8}, Shape{32, 1}, Shape{32, 2}, Shape{32, 8}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             // Yields names such as 16bit_2ch; a test name suffix may hold only
                             // letters, digits and underscores, and must be unique within the
                             // suite.
                             return std::to_string(info.param.bits) + "bit_" + std::to_string(info.param.channels) +
                                    "ch";
                         });

// Within [-1, 1] bit for bit; beyond it clipped like integer samples.
TEST(PcmSource, FloatSamplesAreReadAsStoredWithinFullScale)
{
    const std::vector<float> in = {0.25f, -1.75f, 1e-30f, 3.0f, -0.0f, 0.5f, 0.125f};
    const std::vector<float> expected = {0.25f, -1.0f, 1e-30f, 1.0f, -0.0f, 0.5f, 0.125f};
    const std::string path = scratchPath("float.raw");
    writeBytes(path, std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(in.data()),
                                                reinterpret_cast<const unsigned char*>(in.data() + in.size())));
    std::ifstream stream(path, std::ios::binary);
    PCMSource source(2, &stream);
    std::vector<float> out(8, 9.0f);
    // Three whole stereo frames; the seventh sample is stored but its frame is not counted.
    EXPECT_EQ(source.read(out.data(), 4), 3);
    // Bytes are compared because == would take -0.0 and 0.0 for the same value.
    for (size_t i = 0; i < in.size(); i++)
        EXPECT_EQ(std::memcmp(&out[i], &expected[i], 4), 0) << "sample " << i;
    // The stream stays the caller's: usable after the source is gone.
    EXPECT_TRUE(stream.is_open());
}

TEST(PcmSink, WritesWholeBuffersOf160FramesAndTheRestOnlyAtFlush)
{
    const std::string path = scratchPath("buffered.raw");
    PCMSink sink(16, 2, path.c_str());
    const std::vector<float> in = testSignal(161, 2);
    sink.write(in.data(), 159);
    // 159 frames stay in the buffer. The 160th fills it and sends out 160 * 2 channels * 2 bytes =
    // 640 bytes; the 161st waits again until flush adds its 4 bytes, making 644.
    EXPECT_EQ(sink.stream()->tellp(), 0);
    sink.write(in.data() + 159 * 2, 1);
    EXPECT_EQ(sink.stream()->tellp(), 640);
    sink.write(in.data() + 160 * 2, 1);
    EXPECT_EQ(sink.stream()->tellp(), 640);
    sink.flush();
    EXPECT_EQ(sink.stream()->tellp(), 644);
    sink.close();
    EXPECT_EQ(readBytes(path).size(), 644u);
}

TEST(PcmSink, CloseWithoutFlushDropsBufferedFrames)
{
    const std::string path = scratchPath("unflushed.raw");
    {
        PCMSink sink(24, 1, path.c_str());
        const std::vector<float> in = testSignal(200, 1);
        sink.write(in.data(), 200);
        sink.close();
    }
    // Of the 200 frames, one full buffer of 160 was written at 3 bytes a sample; the other 40 are
    // gone.
    EXPECT_EQ(readBytes(path).size(), 160u * 3);
}

TEST(PcmSource, ShortFilesEndCleanly)
{
    const std::string path = scratchPath("short.raw");
    // 7 bytes of 16-bit mono: three samples, the odd byte is dropped.
    writeBytes(path, {0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F, 0x12});
    {
        PCMSource source(16, 1, path.c_str());
        float x = 0;
        // Low byte first, 00 40 is 16384, and 16384 / 32768 is 0.5. The pair 00 C0 is -16384, and
        // FF 7F is 32767, the largest 16-bit value.
        ASSERT_TRUE(source.readSample(x));
        EXPECT_EQ(x, 0.5f);
        ASSERT_TRUE(source.readSample(x));
        EXPECT_EQ(x, -0.5f);
        ASSERT_TRUE(source.readSample(x));
        EXPECT_EQ(x, 32767.0f / 32768.0f);
        EXPECT_FALSE(source.readSample(x));
        // Asking again after the end must give the same answer, not a sample made from the
        // leftover byte.
        EXPECT_FALSE(source.readSample(x));
    }
    // 30 bytes of 16-bit stereo: 7 whole frames, and one sample of an eighth frame stored.
    writeBytes(path, std::vector<unsigned char>(30, 0x01));
    PCMSource source(16, 2, path.c_str());
    std::vector<float> out(20, 5.0f);
    EXPECT_EQ(source.read(out.data(), 10), 7);
    // The 30 bytes make 15 samples, each 0x0101 = 257. The last one lands at index 14 although its
    // frame is not counted, and index 15 keeps its marker.
    EXPECT_EQ(out[14], 257.0f / 32768.0f);
    EXPECT_EQ(out[15], 5.0f);
}

TEST(PcmSource, ByteLimitStopsBeforeTrailingBytes)
{
    const std::string path = scratchPath("limited.raw");
    writeBytes(path, {0x00, 0x40, 0x00, 0xC0, 0x11, 0x22, 0x33});
    std::ifstream stream(path, std::ios::binary);
    PCMSource source(16, 1, &stream);
    // Four bytes are two 16-bit samples. Without the limit, 11 22 would be read as a third one.
    source.limitBytes(4);
    std::vector<float> out(4);
    EXPECT_EQ(source.read(out.data(), 4), 2);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], -0.5f);
}

TEST(PcmFiles, FailuresRaiseTheirMessages)
{
    const std::string missingDir = scratchPath("no-such-dir") + "/out.raw";
    const std::string eightBit = scratchPath("eight.raw");
    const std::string missing = scratchPath("missing.raw");
    const std::string existing = scratchPath("existing.raw");
    writeBytes(existing, {0, 0, 0, 0});
    // A folder opens on some systems but never reads: not the end of the samples.
    const std::string folder = scratchPath("folder");
    // The folder must exist before the cases run, since two of them expect the system's text for a
    // directory rather than for a missing file.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::ifstream folderStream(folder, std::ios::binary);
    struct Case {
        std::function<void()> run;
        std::string text;
    } cases[] = {
        {[&] { PCMSink s(16, 1, missingDir.c_str()); }, "vexal, PCMSink: Cannot open output file: " + missingDir},
        {[&] { PCMSink s(8, 2, eightBit.c_str()); }, "vexal, PCMSink: Unsupported bits per sample: 8"},
        {[&] { PCMSource s(16, 1, missing.c_str()); }, "vexal, PCMSource: Cannot open input file: " + missing},
        {[&] { PCMSource s(12, 1, existing.c_str()); }, "vexal, PCMSource: Unsupported bits per sample: 12"},
        {[&] { PCMSource s(16, 1, folder.c_str()); },
         "vexal, PCMSource: Cannot open input file: " + folder + ", Is a directory"},
        {[&] {
             // Opened through a caller's stream, the folder gets past the constructor, so the
             // failure surfaces at the first read. The name passed along is what the message
             // shows.
             PCMSource s(16, 1, &folderStream, folder.c_str());
             float x;
             s.readSample(x);
         },
         "vexal, PCMSource: Cannot read input file: " + folder + ", Is a directory"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raisedText(c.run), c.text);
    // The unsupported depth is found after the file was created.
    EXPECT_EQ(readBytes(eightBit).size(), 0u);
    // Opening the file proves that it exists, which a size of 0 alone might not.
    std::ifstream probe(eightBit);
    EXPECT_TRUE(probe.is_open());
}

TEST(PcmSink, FullDiskIsReportedNotTakenForANormalEnd)
{
    // On Linux, writes to this device fail as if no space were left; systems without it skip the
    // test.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    PCMSink sink(16, 2, "/dev/full");
    const std::vector<float> in = testSignal(400, 2);
    // Both calls are inside the lambda because a stream may hold data back and notice the failure
    // only when flushed.
    EXPECT_EQ(raisedText([&] {
                  sink.write(in.data(), 400);
                  sink.flush();
              }),
              "vexal, PCMSink: Cannot write output file: /dev/full");
}

TEST(PcmFilesDeathTest, NoChannelsIsAProgrammingError)
{
    const std::string path = scratchPath("none.raw");
    writeBytes(path, {0, 0});
    // The statement runs in a child process, so the failed assertion does not end the test run
    // itself.
    EXPECT_DEATH(PCMSink(16, 0, path.c_str()), "Assertion failed: numchs > 0");
    EXPECT_DEATH(PCMSource(16, 0, path.c_str()), "Assertion failed: numchs > 0");
    std::ifstream stream(path, std::ios::binary);
    EXPECT_DEATH(PCMSource(0, &stream), "Assertion failed: numchs > 0");
}
