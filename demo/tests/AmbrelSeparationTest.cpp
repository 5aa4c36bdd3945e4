/*
 * Runs two separation example configurations on generated pink noise, first with an output file
 * and then without one, checking that the runs succeed, that the WAV holds whole blocks and that
 * something is printed.
 */
#include "AmbrelRun.h"

#include <gtest/gtest.h>

#include <string>

using namespace ambreltest;

TEST(AmbrelExamples, SeparationConfigurationsRunAndPrintDirections)
{
    TempDir dir;
    std::string source = __FILE__;
    const std::string examples = source.substr(0, source.rfind('/')) + "/../examples/";
    struct Case {
        const char* conf;
        int channels;
        int outChannels;
    };
    for (const Case c : {Case{"separate-stereo.conf", 2, 2}, Case{"multistream.conf", 8, 4}}) {
        const std::string wav = dir.file("in.wav");
        const std::string cmd = "sox -n -r 16000 -b 16 -c " + std::to_string(c.channels) + " '" + wav +
                                "' synth 2 pinknoise 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        RunResult r = runAmbrel({examples + c.conf, wav, dir.file("out.wav")}, dir);
        EXPECT_EQ(r.exitCode, 0) << c.conf << r.err;
        // Whole blocks of the output channels after the header, the delay dropped.
        const std::string bytes = readFile(dir.file("out.wav"));
        ASSERT_GT(bytes.size(), 44u) << c.conf;
        // A frame takes two bytes per output channel and a block has 160 frames, so the data must
        // be a multiple of 640 bytes for two channels and 1280 for four.
        EXPECT_EQ((bytes.size() - 44) % (2u * c.outChannels * 160), 0u) << c.conf;
        r = runAmbrel({examples + c.conf, wav}, dir);
        EXPECT_EQ(r.exitCode, 0) << c.conf << r.err;
        EXPECT_FALSE(r.out.empty()) << c.conf;
    }
}
