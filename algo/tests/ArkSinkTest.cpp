/*
 * Writes known signals through ArkSink and reads the files back with a separate parser, so that
 * the byte layout is checked and not just the sink against itself. A record holds batch rows of
 * channels * block values; within a row each channel's frames lie together, while the input is
 * interleaved. The tests follow a signal through write, flush and close, then check record count,
 * keys, positions and zero padding. Others cover flushing in the middle of a batch, file names,
 * failing files and invalid shapes.
 */
#include "SignalFileTestSupport.h"

#include "vexal/sio/ArkSink.h"

using namespace sio_test;
using vexal::sio::ArkSink;

namespace {

struct ArkRecord {
    std::string key;
    int rows = 0;
    int cols = 0;
    std::vector<float> values;  // row by row
};

// Parses binary float-matrix records; fails the test on any byte out of place.
std::vector<ArkRecord> parseArk(const std::vector<unsigned char>& b)
{
    std::vector<ArkRecord> records;
    size_t pos = 0;
    while (pos < b.size()) {
        ArkRecord r;
        while (pos < b.size() && b[pos] != ' ')
            r.key += static_cast<char>(b[pos++]);
        // The fixed part after the key takes 7 + 4 + 1 + 4 = 16 bytes: this marker, the row count,
        // another 0x04 and the column count.
        const unsigned char marker[] = {' ', 0x00, 'B', 'F', 'M', ' ', 0x04};
        EXPECT_LE(pos + 7 + 4 + 1 + 4, b.size());
        // The expectation above records a failure but does not stop, so the length is tested again
        // here before anything is read. The short-circuit keeps memcmp inside the buffer.
        if (pos + 16 > b.size() || std::memcmp(&b[pos], marker, 7) != 0) {
            ADD_FAILURE() << "bad record header after key '" << r.key << "'";
            return records;
        }
        r.rows = static_cast<int>(le32(b, pos + 7));
        EXPECT_EQ(b[pos + 11], 0x04);
        r.cols = static_cast<int>(le32(b, pos + 12));
        pos += 16;
        const size_t n = static_cast<size_t>(r.rows) * r.cols;
        // Tested before the resize, so that a corrupt shape is reported and does not lead to a
        // read past the end.
        if (pos + 4 * n > b.size()) {
            ADD_FAILURE() << "record '" << r.key << "' runs past the end";
            return records;
        }
        r.values.resize(n);
        std::memcpy(r.values.data(), &b[pos], 4 * n);
        pos += 4 * n;
        records.push_back(r);
    }
    return records;
}

// One row of a record takes block frames of every channel, so a full record takes batch * block
// frames.
struct Shape {
    int batch;
    int channels;
    int block;
    int frames;
};

class ArkRoundTrip : public ::testing::TestWithParam<Shape> {};

}  // namespace

// Every frame comes back from the records at its block, row and channel column;
// the padding after the last frame is zero.
TEST_P(ArkRoundTrip, FramesComeBackFromTheRecords)
{
    const Shape s = GetParam();
    const std::vector<float> in = testSignal(s.frames, s.channels);
    const std::string path = scratchPath("feat.train.ark");
    {
        ArkSink sink(s.batch, s.channels, s.block, path.c_str());
        EXPECT_EQ(sink.numChannels(), s.channels);
        sink.write(in.data(), s.frames);
        sink.flush();
        sink.close();
    }
    const std::vector<ArkRecord> records = parseArk(readBytes(path));
    const int framesPerRecord = s.batch * s.block;
    // Rounds up, because flush writes a started batch as a whole record: 13 frames at 12 per
    // record give (13 + 11) / 12 = 2.
    const size_t expectedRecords = static_cast<size_t>((s.frames + framesPerRecord - 1) / framesPerRecord);
    ASSERT_EQ(records.size(), expectedRecords);
    for (size_t n = 0; n < records.size(); n++) {
        const ArkRecord& r = records[n];
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_EQ(r.key, name.substr(0, name.rfind('.')) + "_" + std::to_string(n));
        ASSERT_EQ(r.rows, s.batch);
        ASSERT_EQ(r.cols, s.channels * s.block);
        for (int row = 0; row < s.batch; row++) {
            for (int c = 0; c < s.channels; c++) {
                for (int f = 0; f < s.block; f++) {
                    // Rows follow each other in time and records continue where the last row
                    // ended. With 3 rows of 4 frames, frame 12 is record 1, row 0, f 0; if it is
                    // the last frame, the other positions of that record must be zero.
                    const long frame = (static_cast<long>(n) * s.batch + row) * s.block + f;
                    const float expected = frame < s.frames ? in[static_cast<size_t>(frame) * s.channels + c] : 0.0f;
                    ASSERT_EQ(r.values[static_cast<size_t>(row) * r.cols + c * s.block + f], expected)
                        << "record " << n << " row " << row << " channel " << c << " frame " << f;
                }
            }
        }
    }
}

// The shapes cover a batch filled exactly, one frame more than that, single-row records, a partly
// filled last record with many channels, and a signal shorter than one record (3 frames of 10).
INSTANTIATE_TEST_SUITE_P(Shapes, ArkRoundTrip,
                         ::testing::Values(Shape{3, 2, 4, 12}, Shape{3, 2, 4, 13}, Shape{1, 1, 160, 480},
                                           Shape{4, 8, 16, 200}, Shape{2, 1, 5, 3}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             const Shape& s = info.param;
                             return std::to_string(s.batch) + "x" + std::to_string(s.channels) + "ch_" +
                                    std::to_string(s.block) + "f_" + std::to_string(s.frames);
                         });

TEST(ArkSink, PartialBatchIsFlushedZeroPaddedAndKeepsItsRecordNumber)
{
    const std::string path = scratchPath("a.ark");
    ArkSink sink(3, 2, 4, path.c_str());
    std::vector<float> in(30);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = static_cast<float>(i + 1);
    // 3 rows of 4 frames take exactly 12 frames, or 24 of the 30 values.
    sink.write(in.data(), 12);
    sink.flush();
    EXPECT_EQ(sink.numChannels(), 2);
    // A flush right after a complete record writes nothing more.
    std::vector<ArkRecord> records = parseArk(readBytes(path));
    ASSERT_EQ(records.size(), 1u);

    // Frame 12 holds the values 25 and 26. Channel 1 starts at column 4 of the row, hence the
    // positions 0 and 4 below.
    sink.write(in.data() + 24, 1);
    sink.flush();
    records = parseArk(readBytes(path));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].key.substr(records[1].key.rfind('_')), "_1");
    std::vector<float> expected(24, 0.0f);
    expected[0] = 25.0f;
    expected[4] = 26.0f;
    EXPECT_EQ(records[1].values, expected);

    // Writing on after a flush continues the same batch at the same positions, under the same
    // record number; what the flush wrote is cleared from the batch.
    sink.write(in.data() + 26, 2);
    sink.flush();
    sink.close();
    records = parseArk(readBytes(path));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].key, records[1].key);
    // Frame 12 is already in the earlier record, so its places are zero now, and frames 13 and 14
    // land at offsets 1 and 2 of each channel. A reader has to add up the records that share a key
    // to get the full batch.
    expected[0] = 0.0f;
    expected[4] = 0.0f;
    expected[1] = 27.0f;
    expected[5] = 28.0f;
    expected[2] = 29.0f;
    expected[6] = 30.0f;
    EXPECT_EQ(records[2].values, expected);
}

TEST(ArkSink, KeyIsTheFileNameWithoutItsLastExtension)
{
    const std::string dir = scratchPath("keys");
    ASSERT_EQ(system(("mkdir -p '" + dir + "/dir.d'").c_str()), 0);
    // A dot in a directory name is not an extension, a backslash separates directories too, and a
    // name that is all extension leaves an empty stem before the record number.
    const struct Case {
        std::string name;
        std::string key;
    } cases[] = {
        {"feat.train.ark", "feat.train_0"},
        {"dir.d/out", "out_0"},
        {".ark", "_0"},
        {"noext", "noext_0"},
        {"dir.d\\win.ark", "win_0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        {
            ArkSink sink(1, 1, 1, path.c_str());
            // With a 1x1x1 shape a single sample completes a record.
            sink.writeSample(0.5f);
            sink.flush();
            sink.close();
        }
        const std::vector<ArkRecord> records = parseArk(readBytes(path));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].key, c.key);
    }
}

TEST(ArkSink, OpenAndWriteFailuresRaise)
{
    const std::string missingDir = scratchPath("no-such-dir") + "/out.ark";
    EXPECT_EQ(raisedText([&] { ArkSink s(1, 1, 1, missingDir.c_str()); }),
              "vexal, ArkSink: Cannot open output file: " + missingDir);
    // Linux offers /dev/full as a device that opens normally and fails each write for lack of
    // space. Where it is absent the rest is skipped, but the check on opening has already run.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    ArkSink sink(2, 1, 4, "/dev/full");
    const std::vector<float> in = testSignal(20, 1);
    // Buffering may delay the error until the flush, so both calls sit inside the checked lambda.
    EXPECT_EQ(raisedText([&] {
                  sink.write(in.data(), 20);
                  sink.flush();
              }),
              "vexal, ArkSink: Cannot write output file: /dev/full");
}

// Bad shapes end the process through an assertion and do not raise, so each constructor runs in a
// child process whose error output is matched. Just one argument is zero at a time, to show which
// check fired.
TEST(ArkSinkDeathTest, NonPositiveShapeIsAProgrammingError)
{
    const std::string path = scratchPath("never.ark");
    EXPECT_DEATH(ArkSink(0, 1, 1, path.c_str()), "Assertion failed: batchsize > 0");
    EXPECT_DEATH(ArkSink(1, 0, 1, path.c_str()), "Assertion failed: numchs > 0");
    EXPECT_DEATH(ArkSink(1, 1, 0, path.c_str()), "Assertion failed: blocksize > 0");
}
