// Injected faults, seen from the tool's end of the pty.
#include "ChipSimHarness.h"
#include "Faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <unistd.h>

using chipsim::ChipSim;
using chipsim::SerialEnd;

namespace {

// Transcript lines "time dir text" of one direction.
std::vector<std::pair<double, std::string>> lines(const std::string& transcript, char direction)
{
    // A line such as `0.125 > "#OK"` splits at its first blank into time, direction and text. The
    // length test makes sure the direction and the blank behind it exist, so substr(sp + 3) cannot
    // start past the end; shorter lines are skipped.
    std::vector<std::pair<double, std::string>> out;
    std::istringstream in(transcript);
    std::string line;
    while (std::getline(in, line)) {
        size_t sp = line.find(' ');
        if (sp != std::string::npos && sp + 2 < line.size() && line[sp + 1] == direction)
            out.emplace_back(std::stod(line.substr(0, sp)), line.substr(sp + 3));
    }
    return out;
}

std::string segmentHeader(size_t size)
{
    char buf[64];
    // The size goes out in hexadecimal, as the chip reads it. There is no closing blank, so the
    // chip takes the header once the line is quiet.
    std::snprintf(buf, sizeof buf, "cpbin 0 2000 %zx 11002000", size);
    return buf;
}

} // namespace

TEST(Fault, ReplyFaultsOnOneOccurrence)
{
    // Each fault fires on the second "rdreg" only; the first and third are answered normally.
    const std::string good = "=0xffffffff#OK>>:";
    struct Case { const char* kind; std::string reply; };
    // "mismatch" inverts the value's bits, so all ones become zero. "split" changes the timing but
    // not the text. The last reply holds a zero byte and needs its length of 10 spelled out, or
    // the string would end after "#ER".
    const std::vector<Case> cases = {
        {"er", "#ER>>:"},
        {"garbage", "\xa5\x5a?~" + good},
        {"nul", std::string(1, '\0') + good},
        {"mismatch", "=0x00000000#OK>>:"},
        {"split=15", good},
        {"reply=#OK#ER\\x00>>:", std::string("#OK#ER\0>>:", 10)},
    };
    for (const Case& c : cases) {
        // A rule reads word, occurrence, kind: "rdreg:2:er" refuses the second rdreg.
        ChipSim sim({"--fault", std::string("rdreg:2:") + c.kind});
        SerialEnd tool(sim.link());
        EXPECT_EQ(tool.exchange("rdreg11002000 "), good) << c.kind;
        EXPECT_EQ(tool.exchange("rdreg11002000 "), c.reply) << c.kind;
        EXPECT_EQ(tool.exchange("rdreg11002000 "), good) << c.kind;
    }
}

TEST(Fault, SplitReplyComesInTwoWritesAGapApart)
{
    ChipSim sim({"--fault", "rdrev:1:split=25"});
    SerialEnd tool(sim.link());
    EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:");
    // The joined text looks normal to the tool, so the transcript has to prove the split: two
    // entries of three characters each, at least 25 ms apart.
    auto sent = lines(sim.transcript(), '>');
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second, "\"#OK\"");
    EXPECT_EQ(sent[1].second, "\">>:\"");
    EXPECT_GE(sent[1].first - sent[0].first, 0.025);
}

TEST(Fault, CutReplySendsItsRestInFrontOfTheNextReply)
{
    const std::string good = "=0xffffffff#OK>>:";
    // The reply has 17 characters, so the first 8, "=0xfffff", go out at once and "fff#OK>>:" is
    // held back.
    const std::string head = good.substr(0, good.size() / 2);
    ChipSim sim({"--fault", "rdreg:1:cut"});
    SerialEnd tool(sim.link());
    tool.write("rdreg11002000 ");
    EXPECT_EQ(tool.readUntil(head), head);
    // The rest waits for the tool's next command, however long that takes.
    auto sent = lines(sim.transcript(), '>');
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, "\"" + head + "\"");
    // The wait is for the whole joined text, because the held-back rest already contains a ">>:"
    // of its own.
    EXPECT_EQ(tool.exchange("rdreg11002000 ", good.substr(good.size() / 2) + good), good.substr(good.size() / 2) + good);
    sent = lines(sim.transcript(), '>');
    ASSERT_EQ(sent.size(), 2u);
    // The rest and the new reply form one transcript entry, so they left in a single write.
    EXPECT_EQ(sent[1].second, "\"" + good.substr(good.size() / 2) + good + "\"");
    EXPECT_EQ(tool.exchange("rdreg11002000 "), good);
}

TEST(Fault, SilentAndLateRepliesMissTheWaitButTheCommandIsDone)
{
    {
        ChipSim sim({"--fault", "write:1:silent"});
        SerialEnd tool(sim.link());
        // The 100 ms wait ends empty although the word has reached the flash; a tool that sees no
        // answer cannot conclude that nothing was written.
        EXPECT_EQ(tool.exchange("write4000 12345678 ", ">>:", 100), "");
        EXPECT_EQ(sim.word(0x4000), 0x12345678u);
        EXPECT_EQ(tool.exchange("rdreg11004000 "), "=0x12345678#OK>>:");
    }
    {
        ChipSim sim({"--fault", "rdrev:1:late=300"});
        SerialEnd tool(sim.link());
        EXPECT_EQ(tool.exchange("rdrev ", ">>:", 100), "");
        // Replies keep their order: the late one comes first, the next one behind it.
        tool.write("rdrev ");
        // Both replies are the same text, so the marker has to span the two of them; a single
        // "#OK>>:" would already match the late one.
        EXPECT_EQ(tool.readUntil("#OK>>:#OK>>:"), "#OK>>:#OK>>:");
    }
}

TEST(Fault, ChecksumFaultsTurnAGoodDownloadIntoAFailure)
{
    const std::string image = "\x01\x02\x03";
    struct Case { const char* fault; std::string report; std::string verdict; };
    // The bytes 1, 2 and 3 sum to 6. "badsum" reports 7 but the chip still accepts 6. An empty
    // verdict marks the row where the image itself is refused and no checksum is sent.
    const std::vector<Case> cases = {
        {"image:1:badsum", "checksum is:0x00000007\n", "#OK>>:"},  // wrong report, chip's own sum right
        {"checksum:1:er", "checksum is:0x00000006\n", "#ER>>:"},  // the tool's checksum rejected
        {"image:1:er", "#ER>>:", ""},
    };
    for (const Case& c : cases) {
        ChipSim sim({"--fault", c.fault});
        SerialEnd tool(sim.link());
        EXPECT_EQ(tool.exchange("cpnum 1 "), "#OK>>:");
        EXPECT_EQ(tool.exchange(segmentHeader(image.size()), "\n"), "by hex mode:\n") << c.fault;
        // The marker follows the expected report: a checksum line ends in a line feed, a refusal
        // in the prompt.
        EXPECT_EQ(tool.exchange(image, c.report.back() == '\n' ? "\n" : ">>:"), c.report) << c.fault;
        if (!c.verdict.empty()) {
            EXPECT_EQ(tool.exchange("00000006"), c.verdict) << c.fault;
        }
        // The chip is back at its command prompt either way.
        EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:") << c.fault;
    }
}

TEST(Fault, ReadBackMismatchesTheFirstKTimes)
{
    // The range 1-3 includes both ends and counts rdreg alone, so the write before it uses up
    // nothing. Inverting 00002211 gives ffffddee three times, and the fourth read is true again.
    ChipSim sim({"--fault", "rdreg:1-3:mismatch"});
    SerialEnd tool(sim.link());
    EXPECT_EQ(tool.exchange("write4000 00002211 "), "#OK>>:");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tool.exchange("rdreg11004000 "), "=0xffffddee#OK>>:") << i;
    EXPECT_EQ(tool.exchange("rdreg11004000 "), "=0x00002211#OK>>:");
}

TEST(Fault, HangUpClosesTheToolsEndAndANewPtyTakesTheLink)
{
    ChipSim sim({"--fault", "ufifo:1:hangup"});
    char before[256] = {}, after[256] = {};
    // readlink() adds no closing zero; the zeroed buffer and the size less one keep the path
    // terminated.
    ASSERT_GT(readlink(sim.link().c_str(), before, sizeof before - 1), 0);
    {
        SerialEnd tool(sim.link());
        tool.write("ufifo3 ");
        // poll() reports POLLHUP without being asked for it. The link is read again only after the
        // hang-up was seen, and the old end is closed by then.
        pollfd p{tool.fd(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, chipsim::kHangMs), 1);
        EXPECT_TRUE(p.revents & POLLHUP);
    }
    ASSERT_GT(readlink(sim.link().c_str(), after, sizeof after - 1), 0);
    EXPECT_STRNE(before, after);
    SerialEnd tool(sim.link());
    // The rule covered the first ufifo only, so the same command now succeeds on the new pty.
    EXPECT_EQ(tool.exchange("ufifo3 "), "#OK>>:");
}

TEST(Fault, WildcardsAndFaultFiles)
{
    // This chip just lends its folder for the fault file.
    ChipSim probe;
    std::string file = probe.folder() + "/faults.txt";
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // next chip reads it. Blanks separate rules, which is why the reply writes its own blank as
    // \x20; the '#' inside "reply=#OK" starts no comment.
    std::ofstream(file) << "# second unit of any kind is refused\n*:2:er\n?:1:silent  rdrev:4+:nul # from the 4th\n"
                           "write:1:reply=#OK\\x20>>:\n";
    ChipSim sim({"--fault-file", file});
    SerialEnd tool(sim.link());
    // Each rule keeps its own count. ufifo3 is the second unit of any kind, "nonsense" the first
    // unknown word, hence silent, and "what" gets the ordinary refusal. The rdrev commands are
    // counted across the others, so the fourth gets the zero byte.
    EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:");
    EXPECT_EQ(tool.exchange("ufifo3 "), "#ER>>:");
    EXPECT_EQ(tool.exchange("nonsense ", ">>:", 100), "");
    EXPECT_EQ(tool.exchange("what "), "#ER>>:");
    EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:");
    EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:");
    EXPECT_EQ(tool.exchange("rdrev "), std::string(1, '\0') + "#OK>>:");
    EXPECT_EQ(tool.exchange("write4000 1 "), "#OK >>:");
}

TEST(Fault, FaultArmedMidTestCountsFromThen)
{
    ChipSim sim;
    SerialEnd tool(sim.link());
    EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:");
    EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:");
    // Two rdrev have passed, but the new rule starts at zero: the third overall is its first and
    // the fourth its second. A rule that cannot be parsed throws.
    sim.addFault("rdrev:2:er");
    EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:");
    EXPECT_EQ(tool.exchange("rdrev "), "#ER>>:");
    EXPECT_THROW(sim.addFault("rdrev:two:er"), std::runtime_error);
}

TEST(Fault, RulesAreCheckedWhenParsed)
{
    struct Case { const char* text; bool ok; uint32_t first, last; };
    // Occurrences count from 1, so 0 is refused, as is a reversed range. A last of 0 means no
    // upper end: "2+" gives 2 and 0, "*" gives 1 and 0. Colons after the kind belong to its value,
    // as in "reply=#OK:#ER".
    const std::vector<Case> cases = {
        {"rdreg:2:er", true, 2, 2},     {"rdreg:1-3:mismatch", true, 1, 3},
        {"cpbin:2+:silent", true, 2, 0}, {"*:*:late=10", true, 1, 0},
        {"rdreg:0:er", false, 0, 0},    {"rdreg:3-1:er", false, 0, 0},
        {"rdreg:x:er", false, 0, 0},    {"rdreg:1:boom", false, 0, 0},
        {"rdreg:1", false, 0, 0},       {":1:er", false, 0, 0},
        {"rdreg:1:late=soon", false, 0, 0}, {"rdrev:3:reply=#OK:#ER", true, 3, 3},
    };
    for (const Case& c : cases) {
        std::string error;
        auto rule = chipsim::parseFaultRule(c.text, &error);
        EXPECT_EQ(bool(rule), c.ok) << c.text;
        if (rule) {
            EXPECT_EQ(rule->first, c.first) << c.text;
            EXPECT_EQ(rule->last, c.last) << c.text;
        } else {
            // The message must quote the rejected rule, so that one bad rule among several can be
            // found.
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        }
    }
}
