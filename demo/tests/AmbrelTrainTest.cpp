/*
 * Runs the training configurations and reads the written archives back to check their shape and
 * values. Each run turns an input recording into an ark file, which readArk splits into records
 * with the help of le32. A malformed archive is reported as a test failure and yields the records
 * read up to that point, so the checks that follow still run on a valid list.
 */
#include "AmbrelRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ambreltest;

namespace {

// One matrix of the archive; values holds rows * cols floats in file order.
struct Record {
    std::string key;
    int rows = 0;
    int cols = 0;
    std::vector<float> values;
};

// Assembles the number from the highest byte down, so the result does not depend on the host's
// byte order. The caller must make sure that four bytes exist at pos.
uint32_t le32(const std::string& b, size_t pos)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b[pos + i]);
    return v;
}

// Binary float-matrix records: "<key> \0BFM \4<rows>\4<cols>" then rows x cols floats.
std::vector<Record> readArk(const std::string& b)
{
    std::vector<Record> records;
    size_t pos = 0;
    while (pos < b.size()) {
        Record r;
        const size_t space = b.find(' ', pos);
        // After the key come 16 fixed bytes: the six-byte marker, then a 4 and a row count, then a
        // 4 and a column count. The length test stands first so that the indexing stays in bounds,
        // and the marker's explicit length keeps its NUL from ending the string.
        if (space == std::string::npos || space + 16 > b.size() || b.compare(space, 6, std::string(" \0BFM ", 6)) != 0 ||
            b[space + 6] != 4 || b[space + 11] != 4) {
            ADD_FAILURE() << "bad record header at byte " << pos;
            break;
        }
        r.key = b.substr(pos, space - pos);
        r.rows = static_cast<int>(le32(b, space + 7));
        r.cols = static_cast<int>(le32(b, space + 12));
        pos = space + 16;
        const size_t n = static_cast<size_t>(r.rows) * r.cols;
        // Checked before the resize, so a wrong row or column count cannot cause a huge allocation
        // or a read past the data.
        if (pos + 4 * n > b.size()) {
            ADD_FAILURE() << "record " << r.key << " runs past the end";
            break;
        }
        r.values.resize(n);
        std::memcpy(r.values.data(), b.data() + pos, 4 * n);
        pos += 4 * n;
        records.push_back(r);
    }
    return records;
}

}  // namespace

TEST(AmbrelTraining, ArchivesHoldOneRowPerBlockOfTheFeaturesShape)
{
    struct Case {
        std::string conf;
        int channels;
        int block;
        bool nonNegative;
    };
    const Case cases[] = {
        {"numouts = 3\ntrain_feature = 1\n", 3, 160, true},
        {"numouts = 3\ntrain_feature = 2\n", 3, 160, true},
        {"numouts = 5\ntrain_feature = 4\nbf_algorithm = 0\n", 5, 160, false},
        {"numouts = 5\ntrain_feature = 5\nbf_algorithm = 0\n", 5, 320, false},
    };
    TempDir dir;
    writePcm16(dir.file("in.pcm"), recording(160 * 100, 3, 11));
    for (const Case& c : cases) {
        const std::string conf =
            dir.write("train.conf", "mode = 6\nnummics = 2\nnumrefs = 1\nhpf_power = 0\ninit_time = 0\n"
                                    "aec_algorithm = 0\nagc_algorithm = 0\ntrain_ark_batch_size = 0.1\n" +
                                        c.conf);
        const RunResult r = runAmbrel({conf, dir.file("in.pcm"), dir.file("feats.ark")}, dir);
        ASSERT_EQ(r.exitCode, 0) << c.conf << r.err;
        const std::vector<Record> records = readArk(readFile(dir.file("feats.ark")));
        // 100 blocks in batches of 0.1 s, or ten blocks, make ten records of ten rows.
        ASSERT_EQ(records.size(), 10u) << c.conf;
        for (size_t n = 0; n < records.size(); ++n) {
            EXPECT_EQ(records[n].key, "feats_" + std::to_string(n));
            EXPECT_EQ(records[n].rows, 10) << c.conf;
            // Three channels of 160 values give 480 columns, and five of 320 give 1600.
            EXPECT_EQ(records[n].cols, c.channels * c.block) << c.conf;
        }
        double energy = 0.0;
        for (const Record& rec : records)
            for (float v : rec.values) {
                ASSERT_TRUE(std::isfinite(v)) << c.conf;
                if (c.nonNegative) {
                    ASSERT_GE(v, 0.0f) << c.conf;
                }
                energy += static_cast<double>(v) * v;
            }
        // An all-zero archive would pass the other checks.
        EXPECT_GT(energy, 0.0) << c.conf;
    }
}

TEST(AmbrelExamples, TrainingConfigurationsWriteArchives)
{
    TempDir dir;
    std::string source = __FILE__;
    const std::string examples = source.substr(0, source.rfind('/')) + "/../examples/";
    const std::string wav = dir.file("in.wav");
    const std::string cmd = "sox -n -r 16000 -b 16 -c 8 '" + wav + "' synth 1 pinknoise 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* name : {"train-logpower.conf", "train-refecho.conf"}) {
        const RunResult r = runAmbrel({examples + name, wav, dir.file("out.ark")}, dir);
        EXPECT_EQ(r.exitCode, 0) << name << r.err;
        const std::vector<Record> records = readArk(readFile(dir.file("out.ark")));
        EXPECT_FALSE(records.empty()) << name;
    }
}
