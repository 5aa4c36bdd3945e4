/*
 * Checks how Params reads its configuration text, which values it refuses and how its copies own
 * their strings. Most tests are tables of small texts: each is written to a temporary file, read
 * by the Params constructor, and then either the resulting record or the thrown const char*
 * message is compared. Other tests read a fixture and the shipped examples from disk, or change a
 * record in code. Keys take effect in file order, so many cases depend on a count being set before
 * the list or block that uses it.
 */
#include "vexal/Params.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using vexal::Params;

namespace {

// A configuration file with the given text, removed again at the end of the test.
class ConfFile {
public:
    // mkstemp replaces the X characters in place, so the name must be a writable array, and path_
    // may be filled only after the call. The write is checked for its full length, because a
    // cut-off file would make the parser tests misleading.
    explicit ConfFile(const std::string& text)
    {
        char name[] = "/tmp/params_test_XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        path_ = name;
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    }
    ~ConfFile() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

// The file is gone when this returns, so the record must hold all it needs once its constructor
// ends. A read error is not caught here and fails the calling test; loadError is the helper for
// texts that should be refused.
std::unique_ptr<Params> load(const std::string& text)
{
    ConfFile file(text);
    return std::make_unique<Params>(file.path());
}

// The engine's error text, or "" when reading succeeded.
std::string loadError(const std::string& text)
{
    ConfFile file(text);
    try {
        Params p(file.path());
    } catch (const char* message) {
        return message;
    }
    return "";
}

// Joins entries 0 to count - 1 with commas and no trailing comma, since a trailing one is itself
// an error for some lists. Three plain indices give 0,1,2.
std::string numberList(int count, const std::function<std::string(int)>& entry)
{
    std::string list;
    for (int i = 0; i < count; ++i)
        list += (i ? "," : "") + entry(i);
    return list;
}

// The expected default is six microphones on a circle of radius 0.0425 at 60 degree steps, with
// the seventh at its centre: the second is at 0.0425 * cos 60 = 0.02125 and 0.0425 * sin 60 =
// 0.0368061. from skips the microphones a file has overwritten.
void expectDefaultGeometry(const Params& p, int from)
{
    const float expected[7][3] = {{0.0425f, 0, 0},          {0.02125f, 0.0368061f, 0},  {-0.02125f, 0.0368061f, 0},
                                  {-0.0425f, 5.2047e-18f, 0}, {-0.02125f, -0.0368061f, 0}, {0.02125f, -0.0368061f, 0},
                                  {0, 0, 0}};
    for (int m = from; m < 7; ++m)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p.miccoor[m][c], expected[m][c], 1e-7) << "mic " << m << " coordinate " << c;
}

}  // namespace

TEST(ParamsFile, CommentsAndBlankLinesYieldTheDefaults)
{
    // The commented-out fsin line differs from the default of 16000, so the first check fails if a
    // comment is parsed as a setting.
    auto p = load("# only comments\n\n\r\n#fsin = 8000\n\n");
    EXPECT_EQ(p->fsin, 16000);
    EXPECT_EQ(p->fsout, 16000);
    EXPECT_EQ(p->nbitsin, 16);
    EXPECT_EQ(p->block_size, 0.01f);
    EXPECT_EQ(p->nummics, 7);
    EXPECT_EQ(p->numrefs, 1);
    EXPECT_TRUE(p->pilots_as_audio);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(p->chorder[i], i);
    EXPECT_EQ(p->fe_in_path, nullptr);
    EXPECT_EQ(p->vad_model_base, nullptr);
    EXPECT_EQ(p->mode, 4);
    EXPECT_EQ(p->aec_algorithm, 201);
    EXPECT_EQ(p->ns_level, 0.1f);
    EXPECT_EQ(p->pf_res_floor, -20.0f);
    EXPECT_EQ(p->agc_algorithm, 1);
    EXPECT_EQ(p->ssl_numscans, 36);
    EXPECT_EQ(p->ssl_f_high, 7900);
    EXPECT_EQ(p->vad_target_radius, 20.0f);
    EXPECT_EQ(p->test_items[0], 0);
    for (int i = 1; i < 100; ++i)
        EXPECT_EQ(p->test_items[i], -1);
    EXPECT_EQ(p->test_freqdb_lower[159], -200.0f);
    EXPECT_EQ(p->test_freqdb_upper[0], 200.0f);
    EXPECT_EQ(p->train_repeat, 1);
    EXPECT_EQ(p->train_ark_batch_size, 10.0f);
    expectDefaultGeometry(*p, 0);
    for (int m = 7; m < 100; ++m)
        EXPECT_EQ(p->miccoor[m][0], 0.0f);
    // textOwned has one flag for each of the five text fields and marks those whose memory belongs
    // to the record. With no text key set, none may be marked.
    for (int n = 0; n < 5; ++n)
        EXPECT_FALSE(p->textOwned[n]);
}

TEST(ParamsFile, FullExampleSetsEveryKeyGroup)
{
    // The path is relative, so this test must run from the folder that holds fixtures.
    Params p("fixtures/params/full.conf");
    EXPECT_EQ(p.fsin, 48000);
    EXPECT_EQ(p.fsout, 16000);
    EXPECT_EQ(p.nbitsin, 24);
    EXPECT_EQ(p.nbitsout, 32);
    EXPECT_EQ(p.block_size, 0.02f);
    EXPECT_EQ(p.nummics, 4);
    EXPECT_EQ(p.numrefs, 2);
    EXPECT_EQ(p.numpilots, 1);
    EXPECT_TRUE(p.pilots_as_audio);
    EXPECT_EQ(p.numins, 8);
    // Seven entries are in use because 4 microphones, 2 references and 1 pilot counted as audio
    // make 7. Index 7 is still allowed in the list because numins is 8.
    const int order[] = {7, 6, 5, 4, 3, 2, 1, 7};  // seven in use, entry 7 keeps its default
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.chorder[i], order[i]) << i;
    EXPECT_EQ(p.numouts, 2);
    EXPECT_STREQ(p.fe_in_path, "dump_in.pcm");
    EXPECT_STREQ(p.fe_out_path, "dump_out.wav");

    // the block reads nummics = 4 lines: the comment does not count, the blank line is (0, 0, 0)
    const float mics[4][3] = {{0.05f, 0, 0}, {0, 0.05f, 0.01f}, {-0.05f, 0, 0}, {0, 0, 0}};
    for (int m = 0; m < 4; ++m)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(p.miccoor[m][c], mics[m][c]) << "mic " << m;
    expectDefaultGeometry(p, 4);

    EXPECT_EQ(p.mode, 2);
    EXPECT_EQ(p.init_time, 1.5f);
    EXPECT_EQ(p.hpf_power, 6);
    EXPECT_EQ(p.aec_algorithm, 202);
    EXPECT_EQ(p.aec_power, 9);
    EXPECT_EQ(p.aec_level, 0.75f);
    EXPECT_TRUE(p.aec_merge_refs);
    EXPECT_TRUE(p.aec_tde_active);
    EXPECT_EQ(p.aec_tde_maxoffset, 0.25f);
    EXPECT_EQ(p.aec_tde_refoffset, 0.125f);
    EXPECT_EQ(p.dr_algorithm, 3);
    EXPECT_EQ(p.dr_power, 5);
    EXPECT_EQ(p.dr_level, 0.5f);
    EXPECT_EQ(p.bf_algorithm, 11);
    EXPECT_EQ(p.bf_power, 2);
    EXPECT_EQ(p.bf_level, 0.625f);
    EXPECT_EQ(p.bf_look, 90.0f);
    EXPECT_TRUE(p.bf_islocked);
    EXPECT_STREQ(p.bf_model_base, "models/fixed.bf");
    EXPECT_EQ(p.ns_algorithm, 4);
    EXPECT_EQ(p.ns_power, 7);
    EXPECT_EQ(p.ns_level, 0.2f);
    EXPECT_STREQ(p.ns_model_base, "models/ns");
    EXPECT_EQ(p.pf_algorithm, 1);
    EXPECT_EQ(p.pf_res_floor, -30.0f);
    EXPECT_EQ(p.pf_speech_minsnr, -8.0f);
    EXPECT_EQ(p.pf_level, 0.4f);
    EXPECT_EQ(p.pf_wait, 3.5f);
    EXPECT_EQ(p.pf_timeout, 0.5f);
    EXPECT_EQ(p.agc_algorithm, 2);
    EXPECT_EQ(p.agc_gain, 2.5f);
    EXPECT_EQ(p.agc_level, 9);
    EXPECT_EQ(p.agc_power, 12);
    EXPECT_EQ(p.volume_type, 1);
    EXPECT_EQ(p.volume_position, 2);
    EXPECT_EQ(p.ssl_algorithm, 3);
    EXPECT_EQ(p.ssl_numscans, 72);
    EXPECT_TRUE(p.ssl_halfscan);
    EXPECT_EQ(p.ssl_elevation, 15.0f);
    EXPECT_EQ(p.ssl_forget, 0.95f);
    EXPECT_EQ(p.ssl_f_low, 300);
    EXPECT_EQ(p.ssl_f_high, 3400);
    EXPECT_EQ(p.vad_algorithm, 5);
    EXPECT_EQ(p.vad_forget, 0.7f);
    EXPECT_EQ(p.vad_target_radius, 30.0f);
    EXPECT_EQ(p.vad_minsnr, 6.0f);
    EXPECT_EQ(p.vad_target_minvar, 0.001f);
    EXPECT_EQ(p.vad_noise_minvar, 0.002f);
    EXPECT_STREQ(p.vad_model_base, "models/vad");
    const int items[] = {3, 1, 4, 1, 5, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p.test_items[i], items[i]) << i;
    EXPECT_TRUE(p.test_print_detail);
    EXPECT_EQ(p.test_saturation_level, 0.95f);
    EXPECT_EQ(p.test_max_saturation_rate, 0.02f);
    EXPECT_EQ(p.test_discontinuity_level, 2.5f);
    EXPECT_EQ(p.test_max_discontinuity_rate, 0.05f);
    EXPECT_EQ(p.test_max_similarity, 0.98f);
    EXPECT_EQ(p.test_max_amp_diff_rate, 0.04f);
    EXPECT_EQ(p.test_freqdb_min_similarity, 0.8f);
    // the response lines are longer than 999 characters and are read whole
    for (int i = 0; i < 160; ++i) {
        // The steps of 0.25 and 1 from these starting values are exact in single precision, so
        // plain equality is right here; entry 159 is -60.375 in the lower list and 209.5 in the
        // upper.
        EXPECT_EQ(p.test_freqdb_lower[i], -100.125f + 0.25f * i) << i;
        EXPECT_EQ(p.test_freqdb_upper[i], 50.5f + i) << i;
    }
    EXPECT_EQ(p.train_feature, 2);
    EXPECT_EQ(p.train_repeat, 3);
    EXPECT_EQ(p.train_input_offset, 1.25f);
    EXPECT_EQ(p.train_input_len, 20.0f);
    EXPECT_TRUE(p.train_out_pooling);
    EXPECT_EQ(p.train_ark_batch_size, 5.0f);
    for (int n = 0; n < 5; ++n)
        EXPECT_TRUE(p.textOwned[n]) << n;
}

TEST(ParamsFile, LineScanningAndKeyMatching)
{
    struct Case {
        const char* text;
        std::function<void(const Params&)> check;
    };
    // A line matches when its key begins with a known name, so fsin_x sets fsin and model sets
    // mode, while the shorter fs matches nothing. A blank is needed before the equals sign, or the
    // number reads as 0. Numbers stop at the first odd character, and too large an integer is held
    // at 2147483647. Flags are read as numbers, so the word true gives false. An empty value
    // depends on the key: numins keeps its value, numouts becomes 0, and ssl_f_high becomes fsout
    // / 2 - 100, which for -3 is -1 - 100 = -101.
    const Case cases[] = {
        {"fsin=16000\n", [](const Params& p) { EXPECT_EQ(p.fsin, 0); }},
        {"fsin= 16000\n", [](const Params& p) { EXPECT_EQ(p.fsin, 0); }},
        {"fsin =16000\n", [](const Params& p) { EXPECT_EQ(p.fsin, 16000); }},
        {"  fsin\t=\t8000 trailing words\n", [](const Params& p) { EXPECT_EQ(p.fsin, 8000); }},
        {"fsin = 8000\r\n", [](const Params& p) { EXPECT_EQ(p.fsin, 8000); }},
        {"fsin_x = 8000\n", [](const Params& p) { EXPECT_EQ(p.fsin, 8000); }},
        {"model = 5\n", [](const Params& p) { EXPECT_EQ(p.mode, 5); }},
        {"fs = 8000\nunknown_key = 3\n", [](const Params& p) { EXPECT_EQ(p.fsin, 16000); }},
        {"mode = 12abc\n", [](const Params& p) { EXPECT_EQ(p.mode, 12); }},
        {"mode = abc\n", [](const Params& p) { EXPECT_EQ(p.mode, 0); }},
        {"mode = 99999999999\n", [](const Params& p) { EXPECT_EQ(p.mode, 2147483647); }},
        {"block_size = 0.02\n", [](const Params& p) { EXPECT_EQ(p.block_size, 0.02f); }},
        {"block_size = 3e-2x\n", [](const Params& p) { EXPECT_EQ(p.block_size, 0.03f); }},
        {"pilots_as_audio = true\n", [](const Params& p) { EXPECT_FALSE(p.pilots_as_audio); }},
        {"pilots_as_audio = 2\nbf_islocked = -1\n",
         [](const Params& p) {
             EXPECT_TRUE(p.pilots_as_audio);
             EXPECT_TRUE(p.bf_islocked);
         }},
        {"numins = 3\nnumins = \n", [](const Params& p) { EXPECT_EQ(p.numins, 3); }},
        {"numouts = 3\nnumouts = \n", [](const Params& p) { EXPECT_EQ(p.numouts, 0); }},
        {"fsout = 48000\n", [](const Params& p) { EXPECT_EQ(p.ssl_f_high, 7900); }},
        {"fsout = 48000\nssl_f_high =\n", [](const Params& p) { EXPECT_EQ(p.ssl_f_high, 23900); }},
        {"fsout = -3\nssl_f_high = \n", [](const Params& p) { EXPECT_EQ(p.ssl_f_high, -101); }},
        {"ns_model_base = a\nns_model_base = b\n", [](const Params& p) { EXPECT_STREQ(p.ns_model_base, "b"); }},
        {"fe_in_path = my file.pcm\n", [](const Params& p) { EXPECT_STREQ(p.fe_in_path, "my"); }},
        // a last line without line end of one character is too short to be read
        {"mode = 5\nX", [](const Params& p) { EXPECT_EQ(p.mode, 5); }},
        {"mode = 6", [](const Params& p) { EXPECT_EQ(p.mode, 6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The record returned by load is a temporary that lives until the end of this statement,
        // so the check may use the reference but must not keep it.
        c.check(*load(c.text));
    }
}

TEST(ParamsFile, MicrophoneBlock)
{
    struct Case {
        const char* text;
        std::function<void(const Params&)> check;
    };
    // Inside a block a comment line is skipped without counting, a blank line counts as (0, 0, 0),
    // and missing coordinates are 0. In the third case 0.5 and the blank line therefore fill both
    // microphones. With nummics at 0 the block takes no lines, so the mode line after it is still
    // read as a setting.
    const Case cases[] = {
        // the block reads as many lines as nummics held when it started
        {"nummics = 2\nmiccoor = ignored\n1 2 3\n4 5 6\nnummics = 4\n7 8 9\n",
         [](const Params& p) {
             EXPECT_EQ(p.nummics, 4);
             EXPECT_EQ(p.miccoor[1][2], 6.0f);
             EXPECT_NEAR(p.miccoor[2][0], -0.02125f, 1e-7) << "third line was not read as a coordinate";
         }},
        // without the blank after '=' the line is an unknown key; number lines match no key
        {"nummics = 1\nmiccoor =\n1 2 3\n",
         [](const Params& p) { EXPECT_EQ(p.miccoor[0][0], 0.0425f); }},
        {"nummics = 2\nmiccoor = \n#skip\n0.5\n\n",
         [](const Params& p) {
             EXPECT_EQ(p.miccoor[0][0], 0.5f);
             EXPECT_EQ(p.miccoor[0][1], 0.0f);
             EXPECT_EQ(p.miccoor[1][0], 0.0f);
         }},
        {"nummics = 0\nmiccoor = \nmode = 3\n", [](const Params& p) { EXPECT_EQ(p.mode, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        c.check(*load(c.text));
    }
}

// Each shipped example that writes a coordinate block must have it read: a
// block the reader skips leaves the default 7-microphone circle in force.
TEST(ParamsFile, ExamplesCoordinateBlocksAreInForce)
{
    // The examples are found from the path the compiler was given for this source, not from the
    // fixture folder. If that path was relative, the test depends on the working directory.
    const std::string source = __FILE__;
    const std::string folder = source.substr(0, source.rfind('/')) + "/../../demo/examples";
    int blocks = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".conf")
            continue;
        const std::string path = entry.path().string();
        std::ifstream file(path);
        std::string line;
        // Matches the default of Params, for an example that starts its block without setting
        // nummics first.
        int nummics = 7;
        std::vector<std::array<float, 3>> written;
        while (std::getline(file, line)) {
            if (line.rfind("nummics", 0) == 0)
                nummics = std::stoi(line.substr(line.find('=') + 1));
            if (line.rfind("miccoor", 0) != 0)
                continue;
            // The size is tested before getline, so no line past the block is consumed. This loop
            // passes over blank lines, whereas Params takes one as a microphone at the origin; an
            // example with a blank line inside its block would therefore fail the comparison
            // below.
            while (static_cast<int>(written.size()) < nummics && std::getline(file, line)) {
                if (line.empty() || line[0] == '#')
                    continue;
                // Zeroed first, so coordinates missing from a short line stay 0, as they do in
                // Params.
                std::array<float, 3> xyz{};
                std::istringstream(line) >> xyz[0] >> xyz[1] >> xyz[2];
                written.push_back(xyz);
            }
            break;
        }
        if (written.empty())
            continue;
        ++blocks;
        ASSERT_EQ(static_cast<int>(written.size()), nummics) << path;
        const Params p(path.c_str());
        for (int i = 0; i < nummics; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(p.miccoor[i][j], written[static_cast<size_t>(i)][static_cast<size_t>(j)])
                    << path << " mic " << i << " coordinate " << j;
    }
    // Without this the test would pass even if no example held a coordinate block and nothing had
    // been compared.
    EXPECT_GE(blocks, 1);
}

TEST(ParamsFile, ListValues)
{
    struct Case {
        const char* text;
        std::function<void(const Params&)> check;
    };
    // By default 7 microphones and 1 reference make 8 channels, so chorder needs 8 entries; pilots
    // are left out when pilots_as_audio is 0, which is why 5 pilots do not raise that number.
    // Empty entries in chorder are skipped, so 1,,0 puts 0 at index 1. An empty chorder or
    // response list leaves earlier values alone, while an empty test_items stores -1 at index 0. A
    // shorter second test_items list replaces only the entries it names, so 101 remains at index
    // 1.
    const Case cases[] = {
        {"chorder = 7,6,5,4,3,2,1,0,99\n",
         [](const Params& p) {
             EXPECT_EQ(p.chorder[0], 7);
             EXPECT_EQ(p.chorder[7], 0);
             EXPECT_EQ(p.chorder[8], 8) << "entries past the count are ignored";
         }},
        {"chorder = 1,,0,2,3,4,5,6,7\n", [](const Params& p) { EXPECT_EQ(p.chorder[1], 0); }},
        {"chorder = 1,0,2,3,4,5,6,7\nchorder = \n", [](const Params& p) { EXPECT_EQ(p.chorder[0], 1); }},
        {"nummics = 0\nnumrefs = 0\nnumins = 2\nchorder = 1\n",
         [](const Params& p) { EXPECT_EQ(p.chorder[0], 1); }},
        {"pilots_as_audio = 0\nnumpilots = 5\nchorder = 0,1,2,3,4,5,6,7\n",
         [](const Params& p) { EXPECT_EQ(p.chorder[7], 7); }},
        {"test_items = \n", [](const Params& p) { EXPECT_EQ(p.test_items[0], -1); }},
        {"test_items = 100,101\n",
         [](const Params& p) {
             EXPECT_EQ(p.test_items[0], 100);
             EXPECT_EQ(p.test_items[1], 101);
             EXPECT_EQ(p.test_items[2], -1);
         }},
        {"test_items = 100,101\ntest_items = 5\n",
         [](const Params& p) {
             EXPECT_EQ(p.test_items[0], 5);
             EXPECT_EQ(p.test_items[1], 101);
         }},
        {"test_freqdb_lower = -1.5,2\ntest_freqdb_lower = \n",
         [](const Params& p) {
             EXPECT_EQ(p.test_freqdb_lower[0], -1.5f);
             EXPECT_EQ(p.test_freqdb_lower[1], 2.0f);
             EXPECT_EQ(p.test_freqdb_lower[2], -200.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        c.check(*load(c.text));
    }
}

TEST(ParamsFile, LongListsAreReadWholeAndFullListsFit)
{
    const std::string items = numberList(100, [](int i) { return std::to_string(1000000 + i); });
    const std::string upper = numberList(160, [](int i) { return std::to_string(i) + ".0000001"; });
    // Keeps the test meaningful: the line must stay longer than 999 characters, and with these
    // entries the list comes to 1809. The tiny fractions only add length, as they vanish when
    // rounded to single precision.
    ASSERT_GT(upper.size(), 999u);
    auto p = load("test_items = " + items + "\ntest_freqdb_upper = " + upper + "\nmode = 7\n");
    EXPECT_EQ(p->test_items[0], 1000000);
    EXPECT_EQ(p->test_items[99], 1000099);
    EXPECT_EQ(p->test_freqdb_upper[142], 142.0f);
    EXPECT_EQ(p->test_freqdb_upper[159], 159.0f);
    EXPECT_EQ(p->mode, 7) << "the tail of a long line was read as a line of its own";

    // 100 channels is the most the channel table holds
    const std::string order = numberList(100, [](int i) { return std::to_string(99 - i); });
    auto q = load("nummics = 99\nnumrefs = 1\nchorder = " + order + "\n");
    // The default at index 99 is 99, so a 0 here shows that the last of 100 entries was really
    // read.
    EXPECT_EQ(q->chorder[99], 0);
}

TEST(ParamsFile, ErrorsNameTheFault)
{
    const std::string tooManyItems = numberList(101, [](int i) { return std::to_string(i); });
    const std::string tooManyBins = numberList(161, [](int) { return std::string("1"); });
    struct Case {
        std::string text;
        std::string message;
    };
    // Index messages give the offending index and then the limit, and the limit follows numins
    // when that is larger than the channels in use, as in 12, 12. Channel totals are checked even
    // without a chorder line: 93 pilots make 7 + 1 + 93 = 101, and 92 just fit. A sum past the int
    // range is reported as 2147483647 instead of wrapping, and a negative count is reported as
    // itself, not hidden in a positive total. The 101 blank coordinate lines stop at index 100,
    // before that total is judged.
    const Case cases[] = {
        {"chorder = 0,1,2,3,4,5,6\n", "vexal, Params: Failed to parse channel order: 0,1,2,3,4,5,6"},
        {"chorder = 0,1,2,3,4,5,6,8\n", "vexal, Params: Channel index out of bounds: 8, 8"},
        {"chorder = -1,1,2,3,4,5,6,7\n", "vexal, Params: Channel index out of bounds: -1, 8"},
        {"numins = 12\nchorder = 0,1,2,3,4,5,6,12\n", "vexal, Params: Channel index out of bounds: 12, 12"},
        {"nummics = 0\nnumrefs = 0\nchorder = 0\n", "vexal, Params: No. of input channels out of bounds: 0, 100"},
        {"nummics = 100\nchorder = 0\n", "vexal, Params: No. of input channels out of bounds: 101, 100"},
        {"nummics = 0\nnumrefs = 0\nnumins = 1\nchorder = ,\n", "vexal, Params: Failed to parse channel order: ,"},
        {"test_items = 1,2,\n", "vexal, Params: Failed to parse test items: 1,2,"},
        {"test_items = 1,,2\n", "vexal, Params: Failed to parse test items: 1,,2"},
        {"test_freqdb_upper = 1,2,,\n", "vexal, Params: Failed to parse frequency response: 1,2,,"},
        {"nummics = 2\nmiccoor = \n1 2 3\n# only a comment\n", "vexal, Params: Failed to read mic coordinates"},
        // lists longer than their tables are refused instead of written past them
        {"test_items = " + tooManyItems + "\n", "vexal, Params: Too many test items: 101, 100"},
        {"test_freqdb_lower = " + tooManyBins + "\n", "vexal, Params: Too many frequency response values: 161, 160"},
        // counts that would index past the 100-entry channel and coordinate tables
        {"nummics = 101\nmiccoor = \n" + std::string(101, '\n'), "vexal, Params: Mic index out of bounds: 100"},
        {"fe_in_path = freed.pcm\nnummics = 150\n", "vexal, Params: No. of input channels out of bounds: 151, 100"},
        {"numins = 101\n", "vexal, Params: No. of input channels out of bounds: 101, 100"},
        {"numpilots = 93\n", "vexal, Params: No. of input channels out of bounds: 101, 100"},
        {"nummics = 2147483647\nnumrefs = 5\n", "vexal, Params: No. of input channels out of bounds: 2147483647, 100"},
        {"numrefs = -2\n", "vexal, Params: No. of input channels out of bounds: -2, 100"},
    };
    // The label is cut to 80 characters because some texts hold lists of over a hundred entries.
    for (const Case& c : cases)
        EXPECT_EQ(loadError(c.text), c.message) << c.text.substr(0, 80);

    // a list that fills its table exactly is accepted after a failed one
    EXPECT_EQ(loadError("numpilots = 92\n"), "");
}

// Counts and times that size buffers or become sample counts are bounded, and a
// number that is not finite in single precision is refused where it is read.
TEST(ParamsFile, CountsTimesAndNumbersAreBoundedBeforeUse)
{
    struct Case {
        std::string text;
        std::string message;
    };
    // Two kinds of refusal appear. A value that is not finite in single precision is refused on
    // reading and quoted as written; 1e39 falls here because a float ends near 3.4e38. A finite
    // value outside its range is refused with the limits named. numpilots has its own limit of
    // 100, which matters when pilots are not counted as audio and so escape the channel total. The
    // accepted row sits on the limits, with 7 + 1 + 92 = 100 channels.
    const Case cases[] = {
        {"numouts = 1000000000\n", "vexal, Params: numouts too large: 1000000000, at most 100"},
        {"pilots_as_audio = 0\nnumpilots = 2147483647\n", "vexal, Params: numpilots too large: 2147483647, at most 100"},
        {"ssl_numscans = 0\n", "vexal, Params: ssl_numscans too small: 0, at least 1"},
        {"ssl_numscans = 100000\n", "vexal, Params: ssl_numscans too large: 100000, at most 3600"},
        {"train_repeat = 1000000\n", "vexal, Params: train_repeat too large: 1000000, at most 100"},
        {"init_time = 1e30\n", "vexal, Params: init_time out of bounds: 1e+30, allowed -3600 to 3600"},
        {"train_input_len = 1e30\n", "vexal, Params: train_input_len out of bounds: 1e+30, allowed -86400 to 86400"},
        {"aec_tde_maxoffset = 11\n", "vexal, Params: aec_tde_maxoffset out of bounds: 11, allowed -10 to 10"},
        {"init_time = nan\n", "vexal, Params: Not a finite number: init_time = nan"},
        {"train_ark_batch_size = nan\n", "vexal, Params: Not a finite number: train_ark_batch_size = nan"},
        {"block_size = inf\n", "vexal, Params: Not a finite number: block_size = inf"},
        {"agc_gain = -INFINITY\n", "vexal, Params: Not a finite number: agc_gain = -INFINITY"},
        // finite in double, infinite in the record's single precision
        {"pf_level = 1e39\n", "vexal, Params: Not a finite number: pf_level = 1e39"},
        {"test_freqdb_lower = 1,nan,3\n", "vexal, Params: Not a finite number: test_freqdb_lower = nan"},
        {"nummics = 2\nmiccoor = \n1 2 3\n0 inf 0\n", "vexal, Params: Mic coordinates not finite: 1"},
        // the largest values allowed are taken
        {"numouts = 100\nnumpilots = 92\ninit_time = 3600\ntrain_ark_batch_size = 0\nssl_numscans = 3600\n", ""},
        // bounded where they are used: the skip count and the archive record
        {"train_input_offset = -1e9\ntrain_ark_batch_size = 1e30\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadError(c.text), c.message) << c.text;

    // A record changed in code is checked by the same rule.
    std::unique_ptr<Params> p = load("");
    // Writing the field directly bypasses the reading step that refuses NaN, so only checkBounds
    // can catch it. NaN compares false with both limits, so a plain test for too small or too
    // large would let it through; the check must accept only values shown to be in range.
    p->train_input_len = std::nanf("");
    std::string message;
    try {
        p->checkBounds();
    } catch (const char* text) {
        message = text;
    }
    EXPECT_EQ(message, "vexal, Params: train_input_len out of bounds: nan, allowed -86400 to 86400");
}

TEST(ParamsFile, MissingOrUnreadableFileIsReported)
{
    const struct {
        const char* path;
        const char* message;
    } cases[] = {
        {"no/such/dir/my.conf", "vexal, Params: Cannot open conf file: no/such/dir/my.conf"},
        // a folder opens on some systems but never reads: not an empty file of defaults
        {".", "vexal, Params: Cannot read conf file: ., Is a directory"},
    };
    for (const auto& c : cases) {
        std::string message;
        try {
            // The path goes straight to the constructor because the fault lies in opening or
            // reading it, not in any text ConfFile could write.
            Params p(c.path);
        } catch (const char* text) {
            message = text;
        }
        EXPECT_EQ(message, c.message) << c.path;
    }
}

TEST(ParamsRecord, SetMicCoordinateChecksTheIndex)
{
    auto p = load("nummics = 3\n");
    p->setMicCoordinate(2, 1, 2, 3);
    EXPECT_EQ(p->miccoor[2][2], 3.0f);
    // Valid indices run from 0 to nummics - 1, so with 3 microphones index 3 is refused even
    // though the table itself has room for 100.
    for (int index : {-1, 3}) {
        try {
            p->setMicCoordinate(index, 0, 0, 0);
            // Reached only when no exception was thrown, since a throw jumps past it to the catch
            // block.
            ADD_FAILURE() << "index " << index << " accepted";
        } catch (const char* message) {
            EXPECT_EQ(std::string(message), "vexal, Params: Mic index out of bounds: " + std::to_string(index));
        }
    }
}

TEST(ParamsRecord, CopiesOwnTheirTexts)
{
    auto source = load("fe_in_path = in.pcm\nbf_model_base = bf.model\nmode = 9\nchorder = 7,6,5,4,3,2,1,0\n");
    auto copy = std::make_unique<Params>(*source);
    // This check and the next compare addresses, not contents: the copy needs its own string and
    // its own ownership flags, or both records would free the same memory.
    EXPECT_NE(copy->fe_in_path, source->fe_in_path);
    EXPECT_NE(copy->textOwned, source->textOwned);
    EXPECT_EQ(copy->fe_out_path, nullptr);
    EXPECT_FALSE(copy->textOwned[1]);
    EXPECT_TRUE(copy->textOwned[2]);
    EXPECT_EQ(copy->mode, 9);
    EXPECT_EQ(copy->chorder[0], 7);
    EXPECT_EQ(copy->miccoor[1][1], source->miccoor[1][1]);

    source->mode = 1;
    // Changing the source and then destroying it comes before the copy is read on purpose. If the
    // two shared a string, the checks that follow would see the new text or freed memory.
    source->set("fe_in_path", "other.pcm");
    source.reset();
    EXPECT_STREQ(copy->fe_in_path, "in.pcm");
    EXPECT_STREQ(copy->bf_model_base, "bf.model");
    EXPECT_EQ(copy->mode, 9);

    // a text the record does not own is still duplicated by the copy, and never freed by the source
    static char borrowed[] = "borrowed";
    // Assigning the field directly leaves its flag false, as the file set no vad_model_base. The
    // array is static and not from the heap, so freeing it would be an error, while the second
    // record holds its own duplicate with textOwned[4] set.
    copy->vad_model_base = borrowed;
    Params second(*copy);
    EXPECT_STREQ(second.vad_model_base, "borrowed");
    EXPECT_NE(second.vad_model_base, borrowed);
    EXPECT_TRUE(second.textOwned[4]);
}
