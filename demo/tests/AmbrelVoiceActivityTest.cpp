// The localisation and voice-activity example configurations on generated scenes.
#include "../../algo/tests/SceneRecording.h"
#include "AmbrelRun.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace ambreltest;

namespace {

std::string example(const std::string& name)
{
    const std::string source = __FILE__;
    return source.substr(0, source.rfind('/')) + "/../examples/" + name;
}

// ASSERT_TRUE returns from this function only, so after a failed write the calling test is marked
// failed but carries on to run the program.
void writeScene(const testsupport::Scene& scene, const std::string& path)
{
    testsupport::Recording rec;
    rec.fs = scene.fs;
    rec.nummics = scene.nummics;
    rec.frames = scene.frames;
    rec.samples = scene.samples;
    ASSERT_TRUE(testsupport::writeWav16(rec, path));
}

}  // namespace

TEST(AmbrelExamples, LocalisationRunPrintsTheTalkersDirection)
{
    TempDir dir;
    struct Case {
        float azimuth;
        std::string line;
    };
    const Case cases[] = {{60.0f, "60.000000\n"}, {-120.0f, "-120.000000\n"}};
    for (const Case& c : cases) {
        testsupport::SceneSetup setup;
        setup.seconds = 1.5;
        setup.leadIn = 0.1;
        setup.snrDb = 10.0f;
        setup.target.continuous = true;
        setup.target.azimuth = c.azimuth;
        writeScene(testsupport::makeScene(setup), dir.file("in.wav"));
        const RunResult r = runAmbrel({example("localize.conf"), dir.file("in.wav")}, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Without smoothing the program prints a single direction for the whole recording, and it
        // must equal the azimuth the scene was made with.
        EXPECT_EQ(r.out, c.line);
    }
    // Smoothed, one line per block; the last ones point at the talker.
    const std::string conf = readFile(example("localize.conf")) + "ssl_forget = 0.9\n";
    // Reuses in.wav as the loop left it, so it holds the scene of the last case, at -120 degrees.
    // Reordering the cases would change the direction expected below.
    const RunResult r = runAmbrel({dir.write("smooth.conf", conf), dir.file("in.wav")}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);)
        all.push_back(line);
    // 1.5 s in blocks of 10 ms gives 150 lines. Only the last is compared, since a smoothed
    // estimate may need time to settle.
    ASSERT_EQ(all.size(), 150u);
    EXPECT_EQ(all.back(), "-120.000000");
}

TEST(AmbrelExamples, VoiceActivityBeamformerAndDereverberationConfigurationsRun)
{
    TempDir dir;
    testsupport::SceneSetup setup;
    setup.seconds = 3.0;
    setup.snrDb = 20.0f;
    setup.withInterferer = true;
    // The setup adds an interferer at 90 degrees and sets its alternate flag, and all the
    // configurations below share this one scene.
    setup.alternate = true;
    setup.interferer.azimuth = 90.0f;
    writeScene(testsupport::makeScene(setup), dir.file("in.wav"));
    for (const char* name :
         {"voice-mask.conf", "dominance-wiener.conf", "pilot-pmwf.conf", "keyword-mvdr.conf", "wpe.conf"}) {
        const RunResult r = runAmbrel({example(name), dir.file("in.wav"), dir.file("out.wav")}, dir);
        EXPECT_EQ(r.exitCode, 0) << name << r.err;
        // Three seconds make 300 blocks of one 16-bit channel, 96044 bytes with the header. This
        // checks length only, not how well each configuration enhances the speech.
        EXPECT_EQ(readFile(dir.file("out.wav")).size(), 44u + 300 * 160 * 2) << name;
    }
    const RunResult r = runAmbrel({example("voice-mask.conf"), dir.file("in.wav")}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Run without an output path, the voice-mask configuration prints a single zero direction.
    EXPECT_EQ(r.out, "0.000000\n");
}
