// The boot loader's dialogue over the pty, driven with plain writes.
#include "ChipSimHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>

using chipsim::ChipSim;
using chipsim::SerialEnd;

namespace {

std::string hex8(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", unsigned(v));
    return buf;
}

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
    const std::string first = pattern(0x300, 1), second = pattern(0x41, 7);

    EXPECT_EQ(tool.exchange("cpnum 2 "), "#OK>>:");
    EXPECT_EQ(tool.exchange("cpbin 0 a000 300 11002000", "by hex mode:"), "by hex mode:\n");
    EXPECT_EQ(tool.exchange(first, "\n"), "checksum is:0x" + hex8(byteSum(first)) + "\n");
    EXPECT_EQ(tool.exchange(hex8(byteSum(first))), "#OK>>:");
    // Second segment: no leading zeros in the checksum text, as the workers send it.
    EXPECT_EQ(tool.exchange("cpbin 1 b000 41 11003000", "by hex mode:"), "by hex mode:\n");
    EXPECT_EQ(tool.exchange(second, "\n"), "checksum is:0x" + hex8(byteSum(second)) + "\n");
    char shortSum[16];
    std::snprintf(shortSum, sizeof shortSum, "%x", unsigned(byteSum(second)));
    EXPECT_EQ(tool.exchange(shortSum), "#OK>>:");

    auto a = sim.flash(0xa000, first.size());
    auto b = sim.flash(0xb000, second.size());
    EXPECT_EQ(std::string(a.begin(), a.end()), first);
    EXPECT_EQ(std::string(b.begin(), b.end()), second);
    EXPECT_EQ(sim.flash(0xa300, 1), std::vector<uint8_t>{0xFF});

    std::vector<std::string> expected = {"cpnum 2 ", "cpbin 0 a000 300 11002000", "image 768 bytes sum " + hex8(byteSum(first)),
                                         hex8(byteSum(first)), "cpbin 1 b000 41 11003000",
                                         "image 65 bytes sum " + hex8(byteSum(second)), shortSum};
    EXPECT_EQ(sim.commands(), expected);
}
