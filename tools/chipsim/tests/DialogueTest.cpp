// The boot loader's dialogue over the pty, driven with plain writes.
#include "ChipSimHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>

using chipsim::ChipSim;
using chipsim::SerialEnd;

namespace {

// Eight lower-case digits with leading zeros, the form of the chip's checksum report: 6 gives
// "00000006". The buffer has room for these and the closing zero.
std::string hex8(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", unsigned(v));
    return buf;
}

// 37 is odd, so the first 256 bytes are all different and a full cycle holds each byte value once,
// zero, blanks and digits included. The download therefore carries bytes that could be mistaken
// for text. The seed shifts the start, so two segments differ from their first byte on.
std::string pattern(size_t n, unsigned seed)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += char((i * 37 + seed) & 0xFF);
    return s;
}

uint32_t byteSum(const std::string& s)
{
    uint32_t sum = 0;
    // The loop variable must be unsigned: where char is signed, a 0xFF byte would otherwise add -1
    // instead of 255.
    for (unsigned char c : s)
        sum += c;
    return sum;
}

} // namespace

TEST(Dialogue, RevisionAnswerTellsTheModel)
{
    struct Case { const char* model; const char* reply; int number; };
    for (const Case& c : {Case{"3412", "#OK>>:", 3412}, Case{"3402", "#ER>>:", 3402}}) {
        ChipSim sim({"--model", c.model});
        SerialEnd tool(sim.link());
        EXPECT_EQ(tool.exchange("rdrev "), c.reply) << c.model;
        EXPECT_EQ(sim.model(), c.number);
    }
}

TEST(Dialogue, TwoSegmentDownloadLandsInFlashWithChecksums)
{
    ChipSim sim;
    SerialEnd tool(sim.link());
    // 0x300 bytes are three full cycles of the pattern, so their sum is 3 * 32640 = 97920,
    // reported as 00017e80.
    const std::string first = pattern(0x300, 1), second = pattern(0x41, 7);

    EXPECT_EQ(tool.exchange("cpnum 2 "), "#OK>>:");
    // The length field is hexadecimal: 300 announces 768 bytes. The header has no closing blank,
    // so it ends when the line goes quiet, and the image may be sent only after the prompt has
    // come.
    EXPECT_EQ(tool.exchange("cpbin 0 a000 300 11002000", "by hex mode:"), "by hex mode:\n");
    EXPECT_EQ(tool.exchange(first, "\n"), "checksum is:0x" + hex8(byteSum(first)) + "\n");
    EXPECT_EQ(tool.exchange(hex8(byteSum(first))), "#OK>>:");
    // Second segment: no leading zeros in the checksum text, as the workers send it.
    EXPECT_EQ(tool.exchange("cpbin 1 b000 41 11003000", "by hex mode:"), "by hex mode:\n");
    EXPECT_EQ(tool.exchange(second, "\n"), "checksum is:0x" + hex8(byteSum(second)) + "\n");
    char shortSum[16];
    // 65 bytes sum to at most 65 * 255 = 0x40bf, so "%x" gives four digits at most and the chip
    // has to accept fewer than eight.
    std::snprintf(shortSum, sizeof shortSum, "%x", unsigned(byteSum(second)));
    EXPECT_EQ(tool.exchange(shortSum), "#OK>>:");

    auto a = sim.flash(0xa000, first.size());
    auto b = sim.flash(0xb000, second.size());
    EXPECT_EQ(std::string(a.begin(), a.end()), first);
    EXPECT_EQ(std::string(b.begin(), b.end()), second);
    // a000 + 300 = a300 is the first byte behind the segment; it must still be blank.
    EXPECT_EQ(sim.flash(0xa300, 1), std::vector<uint8_t>{0xFF});

    // Segment data is logged as a decimal byte count and its sum, while checksums appear exactly
    // as typed, the second one in its short form. The whole list is compared, so a missing, extra
    // or reordered unit fails too.
    std::vector<std::string> expected = {"cpnum 2 ", "cpbin 0 a000 300 11002000", "image 768 bytes sum " + hex8(byteSum(first)),
                                         hex8(byteSum(first)), "cpbin 1 b000 41 11003000",
                                         "image 65 bytes sum " + hex8(byteSum(second)), shortSum};
    EXPECT_EQ(sim.commands(), expected);
}

TEST(Dialogue, EraseWordsClearTheirUnitOnly)
{
    struct Case { std::string command; uint32_t from, to; std::string reply; };
    // Ranges are half open, and an address inside a unit selects the whole unit: a800 clears a000
    // up to, but not including, b000. 80000 lies just past the 512 KiB flash, so it is refused,
    // and its empty range expects every probe to survive.
    const std::vector<Case> cases = {
        {"er512 ", 0x0, 0x80000, "#OK>>:"},
        {"er512", 0x0, 0x80000, "#OK>>:"},
        {"er256", 0x0, 0x40000, "#OK>>:"},
        {"era4ka800 ", 0xa000, 0xb000, "#OK>>:"},
        {"er32k9000 ", 0x8000, 0x10000, "#OK>>:"},
        {"er64k10000 ", 0x10000, 0x20000, "#OK>>:"},
        {"era4k80000 ", 0, 0, "#ER>>:"},
    };
    // First and last words on both sides of the unit borders, so an erase that is one word too
    // long or too short shows up.
    const std::vector<uint32_t> probes = {0x0, 0x7ffc, 0x8000, 0x9ffc, 0xa000, 0xaffc, 0xb000, 0xfffc,
                                          0x10000, 0x1fffc, 0x20000, 0x3fffc, 0x40000, 0x7fffc};
    for (const Case& c : cases) {
        std::vector<std::string> options;
        for (uint32_t p : probes) {
            char preload[32];
            // Erased flash reads all ones, so each probed word starts as zero; on a blank chip an
            // erase would leave no trace.
            std::snprintf(preload, sizeof preload, "%x:00000000", unsigned(p));
            options.insert(options.end(), {"--preload", preload});
        }
        ChipSim sim(options);
        SerialEnd tool(sim.link());
        EXPECT_EQ(tool.exchange(c.command), c.reply) << c.command;
        for (uint32_t p : probes) {
            bool erased = p >= c.from && p < c.to;
            EXPECT_EQ(sim.word(p), erased ? 0xffffffffu : 0u) << c.command << " at " << std::hex << p;
        }
    }
}

TEST(Dialogue, MacAndKeyWrittenAsWordsReadBackInTheStationsForm)
{
    // MAC 112233445566 and key 00112233...ff as the tool's verified writes send them.
    ChipSim sim({"--model", "3402"});
    SerialEnd tool(sim.link());
    EXPECT_EQ(tool.exchange("ufifo3 "), "#OK>>:");
    // Words are stored low byte first: 66554433 at 4000 becomes 33 44 55 66, then 00002211 adds 11
    // 22 00 00. The MAC's last four bytes thus come before its first two, while the key lies in
    // plain order.
    const std::vector<std::pair<std::string, std::string>> words = {
        {"4000", "66554433"}, {"4004", "00002211"}, {"4010", "33221100"},
        {"4014", "77665544"}, {"4018", "bbaa9988"}, {"401c", "ffeeddcc"}};
    for (const auto& [address, value] : words) {
        EXPECT_EQ(tool.exchange("write" + address + " " + value + " "), "#OK>>:");
        // The write uses the bare flash offset and the read the same offset behind 11000000, so
        // both addresses must reach one memory.
        EXPECT_EQ(tool.exchange("rdreg1100" + address + " "), "=0x" + value + "#OK>>:");
    }
    std::vector<uint8_t> expected = {0x33, 0x44, 0x55, 0x66, 0x11, 0x22, 0x00, 0x00};
    EXPECT_EQ(sim.flash(0x4000, 8), expected);
    std::vector<uint8_t> key;
    for (int i = 0; i < 16; ++i)
        key.push_back(uint8_t(i * 0x11));
    EXPECT_EQ(sim.flash(0x4010, 16), key);

    // Two reads in a row give the 44-character line the station parses after "UART RX : ".
    std::string line = tool.exchange("rdreg11004000 ") + tool.exchange("rdreg11004004 ");
    EXPECT_EQ("UART RX : " + line, "UART RX : =0x66554433#OK>>:=0x00002211#OK>>:");
}

TEST(Dialogue, PreloadedMacAndKeyReadBackLikeWrittenOnes)
{
    // The options take the MAC and key in reading order and in either letter case. CCDDEEFF lands
    // at 4000 and reads as ffeeddcc; AABB follows and reads as 0000bbaa.
    ChipSim sim({"--mac", "AABBCCDDEEFF", "--key", "0123456789abcdef0123456789ABCDEF"});
    SerialEnd tool(sim.link());
    EXPECT_EQ(tool.exchange("rdreg11004000 "), "=0xffeeddcc#OK>>:");
    EXPECT_EQ(tool.exchange("rdreg11004004 "), "=0x0000bbaa#OK>>:");
    EXPECT_EQ(tool.exchange("rdreg11004010 "), "=0x67452301#OK>>:");
    EXPECT_EQ(tool.exchange("rdreg1100401c "), "=0xefcdab89#OK>>:");
    // A blank chip reads all ones, the station's "not yet written" test.
    EXPECT_EQ(tool.exchange("rdreg11004020 "), "=0xffffffff#OK>>:");
}

TEST(Dialogue, RegisterWritesOutsideTheFlashKeepTheirOwnMemory)
{
    ChipSim sim({"--model", "3412"});
    SerialEnd tool(sim.link());
    EXPECT_EQ(tool.exchange("write11002800 0 "), "#OK>>:");
    EXPECT_EQ(tool.exchange("wrrsd20000000 1234abcd "), "#OK>>:");
    EXPECT_EQ(tool.exchange("rdreg20000000 "), "=0x1234abcd#OK>>:");
    EXPECT_EQ(sim.reg(0x20000000), 0x1234abcdu);
    EXPECT_EQ(sim.reg(0x11002800), 0u);
    // The factory-mode word does not touch the flash behind the alias.
    EXPECT_EQ(sim.word(0x11002800), 0xffffffffu);
    // Nine hex digits do not fit a 32-bit word; the command is refused rather than cut short.
    EXPECT_EQ(tool.exchange("write4000 123456789 "), "#ER>>:");
}

TEST(Dialogue, ModelsDifferInClockAndRegisterWords)
{
    struct Case { const char* model; const char* command; const char* reply; };
    const std::vector<Case> cases = {
        {"3412", "clock48 ", "#OK>>:"}, {"3402", "clock48 ", "#ER>>:"},
        {"3412", "wrrsd4000 1 ", "#OK>>:"}, {"3402", "wrrsd4000 1 ", "#ER>>:"},
        {"3412", "write4000 1 ", "#OK>>:"}, {"3402", "write4000 1 ", "#OK>>:"},
        {"3412", "uarts1000000 ", "#ER>>:"}, // no clock switch first
        {"3402", "uarts1000000 ", "#OK>>:"},
        {"3412", "uarts0 ", "#ER>>:"}, {"3402", "uarts0 ", "#ER>>:"},
        {"3412", "bogus ", "#ER>>:"},
    };
    for (const Case& c : cases) {
        // A new chip for each row: a clock switch left over from the first row would let the 3412
        // accept uarts1000000, which has to fail here.
        ChipSim sim({"--model", c.model});
        SerialEnd tool(sim.link());
        EXPECT_EQ(tool.exchange(c.command), c.reply) << c.model << " " << c.command;
    }
}
