/*
 * Checks the wav writer and reader byte by byte, against each other and against files made by sox.
 * The writer tests look at the header and at the effect of close(); the reader tests go from valid
 * files with extra chunks or unpatched sizes to damaged ones that must be refused with an exact
 * message. Further tests build small files in memory to cover non-finite samples and data chunks
 * cut short. The helpers at the top read a file to its end and predict what a written sample reads
 * back as.
 */
#include "SignalFileTestSupport.h"

#include "vexal/sio/WavSink.h"
#include "vexal/sio/WavSource.h"

#include <cmath>
#include <memory>
#include <sys/stat.h>

using namespace sio_test;
using vexal::sio::WavSink;
using vexal::sio::WavSource;

namespace {

// A relative path: the tests have to run from the directory that holds the fixtures.
const std::string kFixtures = "fixtures/sio/";

// Reads blocks of 64 frames until one comes back short. 300 frames arrive as four full blocks and
// one of 44; a length divisible by 64 ends with a read of 0 frames.
std::vector<float> readAll(WavSource& source)
{
    std::vector<float> all;
    std::vector<float> block(static_cast<size_t>(source.numChannels()) * 64);
    int n;
    do {
        n = source.read(block.data(), 64);
        // read() counts frames, so n is multiplied by the channel count to get the number of
        // floats to keep.
        all.insert(all.end(), block.begin(), block.begin() + static_cast<long>(n) * source.numChannels());
    } while (n == 64);
    return all;
}

// The source is destroyed before this returns, so messages it prints at its end are already out.
std::vector<float> readAll(const std::string& path)
{
    WavSource source(path.c_str());
    return readAll(source);
}

// The value a sample has after being written and read back: 1.0 at 16 bits becomes 32767 / 32768.
// At 32 bits the cast to float rounds 2147483647 up to 2^31, so 1.0 comes back as exactly 1.0.
float quantised(float x, int bits)
{
    const double scale = std::ldexp(1.0, bits - 1);
    const double v = std::fmax(-scale, std::fmin(scale - 1, std::floor(static_cast<double>(x) * scale + 0.5)));
    return static_cast<float>(v) / static_cast<float>(scale);
}

void writeWav(const std::string& path, int fs, int bits, int channels, const std::vector<float>& in)
{
    WavSink sink(fs, bits, channels, path.c_str());
    // The sink counts frames, while the vector holds interleaved samples.
    sink.write(in.data(), static_cast<int>(in.size() / channels));
    sink.flush();
    sink.close();
}

struct Shape {
    int bits;
    int channels;
};

class WavRoundTrip : public ::testing::TestWithParam<Shape> {};

}  // namespace

TEST(WavSink, HeaderCarriesFinalSizesAndRates)
{
    const std::string path = scratchPath("tone.wav");
    writeWav(path, 16000, 16, 1, std::vector<float>(16000, 0.25f));
    const std::vector<unsigned char> b = readBytes(path);
    // 16000 samples of 2 bytes plus a 44-byte header. The RIFF size leaves out its own 8 bytes,
    // which gives 32036.
    ASSERT_EQ(b.size(), 32044u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 32036u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1u);
    EXPECT_EQ(le16(b, 22), 1u);
    EXPECT_EQ(le32(b, 24), 16000u);
    // Bytes per second are 16000 * 2, and a frame takes 2 bytes.
    EXPECT_EQ(le32(b, 28), 32000u);
    EXPECT_EQ(le16(b, 32), 2u);
    EXPECT_EQ(le16(b, 34), 16u);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), 32000u);
    // 0.25 * 32768 = 8192, the first sample after the header.
    EXPECT_EQ(le16(b, 44), 8192u);
}

TEST(WavSink, ThirtyTwoBitFilesAreIntegerPcm)
{
    const std::string path = scratchPath("int32.wav");
    writeWav(path, 48000, 32, 2, {1.0f, -1.0f});
    const std::vector<unsigned char> b = readBytes(path);
    // One stereo frame of 4-byte samples: 44 + 8 bytes.
    ASSERT_EQ(b.size(), 52u);
    EXPECT_EQ(le16(b, 20), 1u);
    EXPECT_EQ(le32(b, 28), 384000u);
    EXPECT_EQ(le16(b, 32), 8u);
    // +1.0 would be 2^31, which does not fit, so it is clipped to the largest integer; -1.0 fits
    // exactly.
    EXPECT_EQ(le32(b, 44), 0x7FFFFFFFu);
    EXPECT_EQ(le32(b, 48), 0x80000000u);
}

TEST(WavSink, SecondCloseDoesNothing)
{
    const std::string path = scratchPath("twice.wav");
    WavSink sink(8000, 24, 1, path.c_str());
    const std::vector<float> in = testSignal(10, 1);
    sink.write(in.data(), 10);
    sink.flush();
    sink.close();
    sink.close();
    const std::vector<unsigned char> b = readBytes(path);
    // 10 samples of 3 bytes after the header. A second close() that wrote anything would change
    // the length or the size field.
    ASSERT_EQ(b.size(), 74u);
    EXPECT_EQ(le32(b, 40), 30u);
}

TEST_P(WavRoundTrip, WrittenFileReadsBackWithItsShapeAndSamples)
{
    const Shape s = GetParam();
    // Not a multiple of the 64-frame read block, so the last read is a partial one.
    const int frames = 250;
    const std::vector<float> in = testSignal(frames, s.channels);
    const std::string path = scratchPath("round.wav");
    writeWav(path, 22050, s.bits, s.channels, in);

    WavSource source(path.c_str());
    EXPECT_EQ(source.numChannels(), s.channels);
    EXPECT_EQ(source.sampleRate(), 22050);
    const std::vector<float> out = readAll(source);
    ASSERT_EQ(out.size(), in.size());
    // Exact equality is possible because quantised() does the same rounding as the writer and
    // reader together.
    for (size_t i = 0; i < in.size(); i++)
        ASSERT_EQ(out[i], quantised(in[i], s.bits)) << "sample " << i;
    source.close();
}

INSTANTIATE_TEST_SUITE_P(WidthsAndChannels, WavRoundTrip,
                         ::testing::Values(Shape{16, 1}, Shape{16, 2}, Shape{16, 8}, Shape{24, 1}, Shape{24, 2},
                                           Shape{24, 8}, Shape{32, 1}, Shape{32, 2}, Shape{32, 8}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             return std::to_string(info.param.bits) + "bit_" + std::to_string(info.param.channels) +
                                    "ch";
                         });

// Committed fixtures made by sox (see make-fixtures.sh): each holds 300 frames at 16 kHz.
TEST(WavSource, ReadsSoxFilesAsSoxDecodesThem)
{
    struct Case {
        const char* file;
        int channels;
        bool isFloat;
    } cases[] = {
        {"pcm16_mono.wav", 1, false},     {"pcm16_stereo.wav", 2, false},   {"pcm24_stereo.wav", 2, false},
        {"pcm32_8ch.wav", 8, false},      {"float32_stereo.wav", 2, true}, {"float32_ext.wav", 2, true},
        {"list_odd.wav", 1, false},       {"after_data.wav", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = kFixtures + c.file;
        WavSource source(path.c_str());
        EXPECT_EQ(source.numChannels(), c.channels);
        EXPECT_EQ(source.sampleRate(), 16000);
        const std::vector<float> out = readAll(source);
        ASSERT_EQ(out.size(), 300u * c.channels);
        if (c.isFloat) {
            const std::vector<float> ref = soxFloat32(path);
            ASSERT_EQ(ref.size(), out.size());
            // Float files must pass through bit for bit, which is stricter than comparing values:
            // 0.0 and -0.0 would differ.
            EXPECT_EQ(std::memcmp(ref.data(), out.data(), out.size() * 4), 0);
        } else {
            const std::vector<int32_t> ref = soxInt32(path);
            ASSERT_EQ(ref.size(), out.size());
            // sox left-aligns each width in 32 bits, so one divisor of 2^31 serves 16, 24 and 32
            // bits.
            for (size_t i = 0; i < out.size(); i++)
                ASSERT_EQ(out[i], static_cast<float>(ref[i]) / 2147483648.0f) << "sample " << i;
        }
    }
}

// Ground truth without sox: the odd LIST chunk (with its pad byte) and the chunk after the
// data must not shift or extend the samples of the plain file they were made from.
TEST(WavSource, ExtraChunksLeaveTheSamplesAlone)
{
    const std::vector<float> plain = readAll(kFixtures + "pcm16_mono.wav");
    // Makes sure the comparisons below do not succeed on empty results.
    ASSERT_EQ(plain.size(), 300u);
    EXPECT_EQ(readAll(kFixtures + "list_odd.wav"), plain);
    EXPECT_EQ(readAll(kFixtures + "after_data.wav"), plain);
    EXPECT_EQ(readAll(kFixtures + "float32_ext.wav"), readAll(kFixtures + "float32_stereo.wav"));
}

// A file whose sizes were never patched (no close()) still reads to its end.
TEST(WavSource, UnpatchedSizesReadToTheEndOfTheFile)
{
    const std::string path = scratchPath("unclosed.wav");
    const std::vector<float> in = testSignal(200, 2);
    {
        WavSink sink(16000, 16, 2, path.c_str());
        sink.write(in.data(), 200);
        // The sink goes out of scope without close(), so the samples are in the file but the sizes
        // are not.
        sink.flush();
    }
    const std::vector<unsigned char> b = readBytes(path);
    // Confirms the precondition: the data size is still 0, which the reader has to take as unknown
    // and not as empty.
    ASSERT_EQ(le32(b, 40), 0u);
    const std::vector<float> out = readAll(path);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); i++)
        ASSERT_EQ(out[i], quantised(in[i], 16)) << "sample " << i;
}

TEST(WavSource, BrokenOrUnsupportedFilesAreRefusedWithAMessage)
{
    std::vector<unsigned char> good = readBytes(kFixtures + "pcm16_mono.wav");
    // 44 bytes of header and 300 samples of 2 bytes. The byte offsets changed below rely on this
    // plain layout.
    ASSERT_EQ(good.size(), 644u);

    std::vector<unsigned char> rifx = good;
    rifx[3] = 'X';
    const std::string rifxPath = scratchPath("rifx.wav");
    writeBytes(rifxPath, rifx);

    std::vector<unsigned char> wave = good;
    wave[8] = 'w';
    const std::string wavePath = scratchPath("lowercase.wav");
    writeBytes(wavePath, wave);

    // Header complete up to the fmt chunk, then the file ends: no data chunk at all.
    const std::string noDataPath = scratchPath("nodata.wav");
    // 12 bytes of RIFF header, 8 of chunk header and 16 of fmt data make 36, where the data chunk
    // would start.
    writeBytes(noDataPath, std::vector<unsigned char>(good.begin(), good.begin() + 36));

    // A chunk size with the top bit set must not become a backward step.
    std::vector<unsigned char> negative(good.begin(), good.begin() + 36);
    // The size is little-endian 0x80000000, which is 2147483648 unsigned but negative in a signed
    // 32-bit integer.
    const unsigned char junk[] = {'j', 'u', 'n', 'k', 0x00, 0x00, 0x00, 0x80};
    negative.insert(negative.end(), junk, junk + 8);
    negative.insert(negative.end(), good.begin() + 36, good.end());
    const std::string negativePath = scratchPath("negative.wav");
    writeBytes(negativePath, negative);

    std::vector<unsigned char> shortFmt = good;
    // The low byte of the fmt size, turning 16 into 12, too short for the fields that follow.
    shortFmt[16] = 12;
    const std::string shortFmtPath = scratchPath("shortfmt.wav");
    writeBytes(shortFmtPath, shortFmt);

    std::vector<unsigned char> alaw = good;
    alaw[20] = 6;
    const std::string alawPath = scratchPath("alaw.wav");
    writeBytes(alawPath, alaw);

    std::vector<unsigned char> eightBit = good;
    eightBit[34] = 8;
    const std::string eightBitPath = scratchPath("eightbit.wav");
    writeBytes(eightBitPath, eightBit);

    const std::string missing = scratchPath("missing.wav");
    const std::string folder = scratchPath("folder.wav");
    // A directory can exist and still not be readable as a file, so it needs its own check.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string f = kFixtures;
    const struct Case {
        std::string path;
        std::string text;
    } cases[] = {
        {missing, "vexal, WavSource: Cannot open input file: " + missing},
        {folder, "vexal, WavSource: Cannot open input file: " + folder + ", Is a directory"},
        {rifxPath, "vexal, WavSource: Wrong wav format: RIFX, RIFF required"},
        {wavePath, "vexal, WavSource: Wrong wav format: wAVE, WAVE required"},
        {f + "truncated.wav", "vexal, WavSource: Unexpected end of file in the wav header: " + f + "truncated.wav"},
        {noDataPath, "vexal, WavSource: Unexpected end of file in the wav header: " + noDataPath},
        {f + "zero_channels.wav", "vexal, WavSource: Wrong channel count: 0"},
        {f + "huge_chunk.wav",
         "vexal, WavSource: Chunk 'junk' of 4294967280 bytes runs past the end of file: " + f + "huge_chunk.wav"},
        {negativePath,
         "vexal, WavSource: Chunk 'junk' of 2147483648 bytes runs past the end of file: " + negativePath},
        {shortFmtPath, "vexal, WavSource: Wrong fmt chunk size: 12"},
        {f + "float64_mono.wav", "vexal, WavSource: Unsupported bits per sample: 64"},
        {f + "unknown_ext.wav", "vexal, WavSource: Unsupported format tag: 0xfffe"},
        {alawPath, "vexal, WavSource: Unsupported format tag: 0x0006"},
        {eightBitPath, "vexal, PCMSource: Unsupported bits per sample: 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Building the source is enough to raise the error; no sample is read.
        EXPECT_EQ(raisedText([&] { WavSource s(c.path.c_str()); }), c.text);
    }
}

TEST(WavSink, FailuresAreReportedNotTakenForANormalEnd)
{
    const std::string missingDir = scratchPath("no-such-dir") + "/out.wav";
    const std::string path24 = scratchPath("twelve.wav");
    EXPECT_EQ(raisedText([&] { WavSink s(16000, 16, 1, missingDir.c_str()); }),
              "vexal, PCMSink: Cannot open output file: " + missingDir);
    EXPECT_EQ(raisedText([&] { WavSink s(16000, 12, 1, path24.c_str()); }),
              "vexal, PCMSink: Unsupported bits per sample: 12");
    // Placed after the first two checks, so those still run on systems without this device.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    // /dev/full opens normally and fails on writing with a full-disk error. The failure may
    // surface when buffered data goes out, so flush() and close() are both inside the callable.
    WavSink sink(16000, 16, 1, "/dev/full");
    const float x = 0.5f;
    sink.write(&x, 1);
    const std::string text = raisedText([&] {
        sink.flush();
        sink.close();
    });
    // Searches for the part that names the file, leaving the rest of the message open.
    EXPECT_NE(text.find("Cannot write output file: /dev/full"), std::string::npos) << text;
}

TEST(WavFilesDeathTest, NonPositiveSinkShapeIsAProgrammingError)
{
    const std::string path = scratchPath("never.wav");
    // These arguments abort the process through an assertion, so they run in a child process; an
    // unsupported but positive width such as 12 raises an ordinary error instead.
    EXPECT_DEATH(WavSink(0, 16, 1, path.c_str()), "Assertion failed: fs > 0");
    EXPECT_DEATH(WavSink(16000, 0, 1, path.c_str()), "Assertion failed: nbits > 0");
    EXPECT_DEATH(WavSink(16000, 16, 0, path.c_str()), "Assertion failed: numchs > 0");
}

namespace {

// A canonical 44-byte header announcing dataBytes, then the given data bytes.
std::vector<unsigned char> wavBytes(int tag, int bits, int channels, uint32_t dataBytes,
                                    const std::vector<unsigned char>& data)
{
    // The announced size is independent of data.size(), which lets a test describe a file that was
    // cut short.
    std::vector<unsigned char> b;
    auto put = [&b](uint32_t v, int n) {
        // Low byte first, as wav requires: 16000 is written as 0x80, 0x3E, 0, 0.
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    const char* ids[] = {"RIFF", "WAVE", "fmt ", "data"};
    b.insert(b.end(), ids[0], ids[0] + 4);
    // The 36 bytes are the WAVE tag (4), the fmt chunk (24) and the data chunk's header (8).
    put(36 + dataBytes, 4);
    b.insert(b.end(), ids[1], ids[1] + 4);
    b.insert(b.end(), ids[2], ids[2] + 4);
    put(16, 4);
    put(static_cast<uint32_t>(tag), 2);
    put(static_cast<uint32_t>(channels), 2);
    put(16000, 4);
    put(16000u * channels * bits / 8, 4);
    put(static_cast<uint32_t>(channels * bits / 8), 2);
    put(static_cast<uint32_t>(bits), 2);
    b.insert(b.end(), ids[3], ids[3] + 4);
    put(dataBytes, 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

}  // namespace

// One bad float sample must not silence or saturate the rest: NaN and infinity
// become 0 with a warning naming the file and frame, finite samples are clipped.
TEST(WavSource, FloatSamplesAreHeldFiniteAndInRange)
{
    // Four stereo frames: the NaN is frame 0, channel 1, and the two infinities bring the number
    // of replaced samples to three.
    const std::vector<float> in = {0.5f, NAN, 2.0f, -1e20f, INFINITY, -INFINITY, 1e38f, 0.25f};
    const std::vector<float> expected = {0.5f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.25f};
    std::vector<unsigned char> data(in.size() * 4);
    std::memcpy(data.data(), in.data(), data.size());
    const std::string path = scratchPath("nonfinite.wav");
    writeBytes(path, wavBytes(3, 32, 2, static_cast<uint32_t>(data.size()), data));

    ::testing::internal::CaptureStderr();
    const std::vector<float> out = readAll(path);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // NaN never equals itself, so one left in the output would fail here.
    EXPECT_EQ(out, expected);
    // The first bad sample is reported with its place and the total follows once, so a badly
    // damaged file does not flood the log.
    EXPECT_EQ(err, "vexal, PCMSource: Non-finite sample replaced by 0: " + path + ", frame 0, channel 1\n"
                   "vexal, PCMSource: 3 non-finite samples replaced by 0: " + path + "\n");
}

// A data chunk cut short is read to its end and reported; a whole one is not.
TEST(WavSource, ShortDataChunkIsReadToItsEndAndReported)
{
    // 60 bytes are 30 mono samples of 16 bits.
    std::vector<unsigned char> data(60);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    const std::string path = scratchPath("short.wav");
    struct Case {
        uint32_t announced;
        std::string message;
    };
    // The first case announces 100 bytes, or 50 samples, with 60 present; the second is the same
    // data with a true size and must stay silent.
    const Case cases[] = {
        {100, "vexal, PCMSource: Data chunk cut short: " + path + ", 60 of 100 bytes read\n"},
        {60, ""},
    };
    for (const Case& c : cases) {
        writeBytes(path, wavBytes(1, 16, 1, c.announced, data));
        ::testing::internal::CaptureStderr();
        const std::vector<float> out = readAll(path);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message) << c.announced;
        // Both cases deliver the samples that are there, with no padding up to the announced
        // length.
        EXPECT_EQ(out.size(), 30u) << c.announced;
    }
}
