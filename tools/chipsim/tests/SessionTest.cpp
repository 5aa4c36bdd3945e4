// The instance around the dialogue: reconnects, neighbours, transcript, dumps, wire time.
#include "ChipSimHarness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using chipsim::ChipSim;
using chipsim::SerialEnd;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

double timeOf(const std::string& transcript, const std::string& needle)
{
    size_t p = transcript.find(needle);
    if (p == std::string::npos)
        return -1;
    size_t start = transcript.rfind('\n', p);
    start = start == std::string::npos ? 0 : start + 1;
    return std::stod(transcript.substr(start, transcript.find(' ', start) - start));
}

} // namespace

TEST(Session, ReopeningThePortDropsAnInterruptedDownload)
{
    ChipSim sim;
    {
        SerialEnd tool(sim.link());
        EXPECT_EQ(tool.exchange("cpbin 0 2000 100 0", "\n"), "by hex mode:\n");
        tool.write("only part of the segment");
        tool.readFor(20);
    }
    // The next session starts at the command prompt, not inside the old segment.
    SerialEnd tool(sim.link());
    EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:");
    EXPECT_NE(sim.transcript().find("tool closed the port"), std::string::npos);
    EXPECT_EQ(sim.flash(0x2000, 4), std::vector<uint8_t>(4, 0xFF));
}

TEST(Session, InstancesSideBySideKeepTheirOwnMemory)
{
    ChipSim a, b({"--model", "3402"});
    EXPECT_NE(a.link(), b.link());
    SerialEnd toolA(a.link()), toolB(b.link());
    EXPECT_EQ(toolA.exchange("write4000 aaaaaaaa "), "#OK>>:");
    EXPECT_EQ(toolB.exchange("write4000 bbbbbbbb "), "#OK>>:");
    EXPECT_EQ(toolA.exchange("rdrev "), "#OK>>:");
    EXPECT_EQ(toolB.exchange("rdrev "), "#ER>>:");
    EXPECT_EQ(a.word(0x4000), 0xaaaaaaaau);
    EXPECT_EQ(b.word(0x4000), 0xbbbbbbbbu);
}

TEST(Session, TranscriptHoldsEveryCommandAndReplyWithTimes)
{
    ChipSim sim;
    SerialEnd tool(sim.link());
    tool.exchange("er256");
    tool.exchange("write4000 1 ");
    tool.exchange("junk\r\n");
    std::string t = sim.transcript();
    for (const char* line : {" < \"er256\"\n", " > \"#OK>>:\"\n", " < \"write4000 1 \"\n", " < \"junk\\r\"\n",
                             " > \"#ER>>:\"\n"})
        EXPECT_NE(t.find(line), std::string::npos) << line << "\nin\n" << t;
    EXPECT_LE(timeOf(t, "< \"er256\""), timeOf(t, "< \"write4000"));
    std::vector<std::string> expected = {"er256", "write4000 1 ", "junk\r"};
    EXPECT_EQ(sim.commands(), expected);
}

TEST(Session, FlashIsDumpedOnRequestAndAtExit)
{
    ChipSim probe;
    std::string atExit = probe.folder() + "/exit.hex";
    std::string raw = probe.folder() + "/now.bin";
    ChipSim sim({"--preload", "12340:0102030405060708090a0b0c0d0e0f10", "--dump", atExit});
    sim.dump(raw, true);
    std::string bytes = readFile(raw);
    ASSERT_EQ(bytes.size(), 0x80000u);
    EXPECT_EQ(bytes.substr(0x12340, 2), "\x01\x02");
    EXPECT_EQ(bytes.substr(0x12350, 1), "\xff");

    SerialEnd tool(sim.link());
    EXPECT_EQ(tool.exchange("write2000 44332211 "), "#OK>>:");
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_EQ(readFile(atExit), ":1020000011223344FFFFFFFFFFFFFFFFFFFFFFFF32\n"
                                ":020000040001F9\n"
                                ":102340000102030405060708090A0B0C0D0E0F1005\n"
                                ":00000001FF\n");
}

TEST(Session, WireModeTakesTenBitTimesPerByte)
{
    // 96 segment bytes at 9600 baud need 100 ms on the wire; the reply 17 bytes more.
    ChipSim sim({"--wire", "--baud", "9600", "--program-ms-per-kb", "0"});
    SerialEnd tool(sim.link(), 9600);
    EXPECT_EQ(tool.exchange("bin 0 2000 60 0", "\n"), "by hex mode:\n");
    EXPECT_EQ(tool.exchange(std::string(96, '\x01'), "\n"), "checksum is:0x00000060\n");
    std::string t = sim.transcript();
    double asked = timeOf(t, "> \"by hex mode:\\n\"");
    double received = timeOf(t, "< image 96 bytes");
    double answered = timeOf(t, "> \"checksum is:");
    EXPECT_GE(received - asked, 0.100);
    EXPECT_GE(answered - received, 0.023);
}
