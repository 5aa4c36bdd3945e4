/*
 * Writes samples through the text sink and reads the file back, checking layout, precision and
 * failure behaviour. Samples arrive interleaved; a space follows each value except the last of a
 * frame, which ends the line and triggers a flush. That flush decides when data reaches the file
 * and when a write error shows.
 */
#include "SignalFileTestSupport.h"

#include "vexal/sio/TxtSink.h"

#include <cmath>
#include <sstream>

using namespace sio_test;
using vexal::sio::TxtSink;

TEST(TxtSink, OneLinePerFrameInShortestSixDigitForm)
{
    const std::string path = scratchPath("two.txt");
    TxtSink sink(2, path.c_str());
    EXPECT_EQ(sink.numChannels(), 2);
    const float frames[] = {0.5f, -1.0f, 1e-05f, 0.0f, 0.123456789f, -3e+20f};
    sink.write(frames, 3);
    // Each completed line is flushed at once.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(readBytes(path).data()), readBytes(path).size()),
              "0.5 -1\n1e-05 0\n0.123457 -3e+20\n");
    // Half a frame stays an open line: flush() and close() add no newline, so the file ends in
    // "0.25 ".
    sink.writeSample(0.25f);
    sink.flush();
    sink.close();
    const std::vector<unsigned char> b = readBytes(path);
    EXPECT_EQ(std::string(b.begin(), b.end()), "0.5 -1\n1e-05 0\n0.123457 -3e+20\n0.25 ");
}

TEST(TxtSink, TextReadsBackToSixSignificantDigits)
{
    for (int channels : {1, 2, 8}) {
        SCOPED_TRACE(channels);
        const int frames = 150;
        const std::vector<float> in = testSignal(frames, channels);
        const std::string path = scratchPath("round" + std::to_string(channels) + ".txt");
        {
            TxtSink sink(channels, path.c_str());
            sink.write(in.data(), frames);
            sink.flush();
            sink.close();
        }
        std::ifstream text(path);
        std::string line;
        size_t i = 0;
        int lines = 0;
        while (std::getline(text, line)) {
            lines++;
            std::istringstream fields(line);
            float x;
            int count = 0;
            while (fields >> x) {
                ASSERT_LT(i, in.size());
                // Rounding to six significant digits is off by at most 5e-6 of the value:
                // 0.123456789 becomes 0.123457, an error of about 2.1e-7 where 6.2e-7 is allowed.
                EXPECT_NEAR(x, in[i], 5e-6 * std::fabs(in[i]) + 1e-37) << "sample " << i;
                i++;
                count++;
            }
            EXPECT_EQ(count, channels) << "line " << lines;
        }
        EXPECT_EQ(lines, frames);
        EXPECT_EQ(i, in.size());
    }
}

TEST(TxtSink, OpenAndWriteFailuresRaise)
{
    const std::string missingDir = scratchPath("no-such-dir") + "/out.txt";
    EXPECT_EQ(raisedText([&] { TxtSink s(1, missingDir.c_str()); }),
              "vexal, TxtSink: Cannot open output file: " + missingDir);
    // Writes to /dev/full fail for lack of space, but not every system has the device.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    TxtSink sink(2, "/dev/full");
    // The first of two channels does not complete a line, so nothing is flushed yet and the error
    // surfaces only with the second sample.
    sink.writeSample(0.5f);
    EXPECT_EQ(raisedText([&] { sink.writeSample(0.25f); }), "vexal, TxtSink: Cannot write output file: /dev/full");
}

TEST(TxtSinkDeathTest, NoChannelsIsAProgrammingError)
{
    const std::string path = scratchPath("never.txt");
    EXPECT_DEATH(TxtSink(0, path.c_str()), "Assertion failed: numchs > 0");
}
