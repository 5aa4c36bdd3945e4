// The instance around the dialogue: reconnects, neighbours, transcript, dumps, wire time.
#include "ChipSimHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using chipsim::ChipSim;
using chipsim::SerialEnd;

namespace {

// Binary mode keeps the bytes as they are on disk, so raw dumps compare exactly. A file that can't
// be opened reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Finds the first line holding the needle, steps back to the start of that line and parses the
// text up to its first blank as the time. Returns -1 when the needle is absent, so a comparison
// between two times means something only if both events are known to exist.
double timeOf(const std::string& transcript, const std::string& needle)
{
    size_t p = transcript.find(needle);
    if (p == std::string::npos)
        return -1;
    size_t start = transcript.rfind('\n', p);
    // On the first line there is no newline to step back to, so the line starts at 0.
    start = start == std::string::npos ? 0 : start + 1;
    return std::stod(transcript.substr(start, transcript.find(' ', start) - start));
}

} // namespace

TEST(Session, ReopeningThePortDropsAnInterruptedDownload)
{
    ChipSim sim;
    {
        // The inner scope closes the port in the middle of the download. The sizes are
        // hexadecimal: 100 asks for 256 bytes, and only 24 are sent.
        SerialEnd tool(sim.link());
        EXPECT_EQ(tool.exchange("cpbin 0 2000 100 0", "\n"), "by hex mode:\n");
        tool.write("only part of the segment");
        tool.readFor(20);
    }
    // The next session starts at the command prompt, not inside the old segment.
    SerialEnd tool(sim.link());
    // Were the old download still pending, these characters would be taken as segment data and no
    // prompt would come back.
    EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:");
    EXPECT_NE(sim.transcript().find("tool closed the port"), std::string::npos);
    EXPECT_EQ(sim.flash(0x2000, 4), std::vector<uint8_t>(4, 0xFF));
}

TEST(Session, InstancesSideBySideKeepTheirOwnMemory)
{
    // The two models differ in their answer to "rdrev ", so the replies show which instance each
    // link leads to, while the word at 0x4000 shows that the memories are separate.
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
    // This command has no closing blank and ends only with the quiet gap, so waiting for its reply
    // keeps it apart from "er512 ".
    tool.exchange("er256");
    tool.exchange("er512 ");
    tool.exchange("write4000 1 ");
    // The line feed ends the command and is not recorded, while the carriage return before it
    // stays: the transcript and commands() both show "junk\r".
    tool.exchange("junk\r\n");
    std::string t = sim.transcript();
    for (const char* line : {" < \"er256\"\n", " > \"#OK>>:\"\n", " < \"write4000 1 \"\n", " < \"junk\\r\"\n",
                             " > \"#ER>>:\"\n"})
        EXPECT_NE(t.find(line), std::string::npos) << line << "\nin\n" << t;
    // Equal times are allowed, as neighbouring entries may share a time stamp. The loop above has
    // already shown that both commands are there, so neither side is the -1 of a missing line.
    EXPECT_LE(timeOf(t, "< \"er256\""), timeOf(t, "< \"write4000"));
    // Byte for byte: the blank after "er512" is part of what the tool sent.
    std::vector<std::string> expected = {"er256", "er512 ", "write4000 1 ", "junk\r"};
    EXPECT_EQ(sim.commands(), expected);
}

TEST(Session, FlashIsDumpedOnRequestAndAtExit)
{
    // The exit dump's path must be among the options before the dumping instance exists, so
    // another instance lends its folder.
    ChipSim probe;
    std::string atExit = probe.folder() + "/exit.hex";
    std::string raw = probe.folder() + "/now.bin";
    ChipSim sim({"--preload", "12340:0102030405060708090a0b0c0d0e0f10", "--dump", atExit});
    sim.dump(raw, true);
    std::string bytes = readFile(raw);
    // The raw dump covers the whole flash, 0x80000 bytes, so an offset in the file equals a flash
    // address. The 16 preloaded bytes fill 0x12340 to 0x1234F, and 0x12350 is the first erased
    // byte after them.
    ASSERT_EQ(bytes.size(), 0x80000u);
    EXPECT_EQ(bytes.substr(0x12340, 2), "\x01\x02");
    EXPECT_EQ(bytes.substr(0x12350, 1), "\xff");

    SerialEnd tool(sim.link());
    EXPECT_EQ(tool.exchange("write2000 44332211 "), "#OK>>:");
    // The exit dump is written when the instance ends, so the stop has to come before the file is
    // read.
    EXPECT_EQ(sim.stop(), 0);
    // The word 44332211 lies in flash lowest byte first, as 11 22 33 44. Only the 16-byte rows
    // that hold data appear, and the type 04 record comes just before the row above 64 KB: 0x12340
    // is upper half 0001 plus offset 2340.
    EXPECT_EQ(readFile(atExit), ":1020000011223344FFFFFFFFFFFFFFFFFFFFFFFF32\n"
                                ":020000040001F9\n"
                                ":102340000102030405060708090A0B0C0D0E0F1005\n"
                                ":00000001FF\n");
}

TEST(Session, WireModeTakesTenBitTimesPerByte)
{
    // 96 segment bytes at 9600 baud need 100 ms on the wire; the reply 17 bytes more.
    ChipSim sim({"--wire", "--baud", "9600", "--program-ms-per-kb", "0"});
    // Programming time is set to zero above, which leaves the wire as the delay under test. Each
    // byte takes ten bit times, a start bit, eight data bits and a stop bit, so 96 bytes need 960
    // / 9600 = 0.100 s.
    SerialEnd tool(sim.link(), 9600);
    EXPECT_EQ(tool.exchange("bin 0 2000 60 0", "\n"), "by hex mode:\n");
    EXPECT_EQ(tool.exchange(std::string(96, '\x01'), "\n"), "checksum is:0x00000060\n");
    std::string t = sim.transcript();
    double asked = timeOf(t, "> \"by hex mode:\\n\"");
    double received = timeOf(t, "< image 96 bytes");
    double answered = timeOf(t, "> \"checksum is:");
    EXPECT_GE(received - asked, 0.100);
    // The reply "checksum is:0x00000060\n" is 23 characters long, so it takes 230 / 9600, or about
    // 0.02396 s; the bound sits just below that.
    EXPECT_GE(answered - received, 0.023);
}

TEST(Session, QueriesSeeCommandsSentJustBefore)
{
    // The tool may write and exit without reading the reply; a query still counts the command,
    // even one that ends only with the quiet gap.
    ChipSim sim;
    SerialEnd tool(sim.link());
    tool.write("write4000 5a5a5a5a ");
    EXPECT_EQ(sim.word(0x4000), 0x5a5a5a5au);
    tool.write("er256");
    EXPECT_EQ(sim.commands().back(), "er256");
    // The erased word shows that the command was carried out before the query was answered, not
    // just recorded.
    EXPECT_EQ(sim.word(0x4000), 0xffffffffu);
}

TEST(Session, BadOptionsAreRefusedWithAReason)
{
    struct Case { std::vector<std::string> options; const char* reason; };
    // Some rows sit right at a limit: four bytes preloaded at 0x7FFFE would run past the flash end
    // at 0x80000, the MAC has five bytes instead of six, and a fault's occurrence counts from 1,
    // so 0 is refused.
    const std::vector<Case> cases = {
        {{"--model", "9999"}, "bad value for --model"},
        {{"--fault", "rdreg:0:er"}, "bad fault"},
        {{"--mac", "1122334455"}, "bad value for --mac"},
        {{"--preload", "7fffe:00112233"}, "bad value for --preload"},
        {{"--mismatch", "loud"}, "bad value for --mismatch"},
        {{"--speed", "1"}, "unknown option --speed"},
        {{"--baud"}, "missing value for --baud"},
    };
    for (const Case& c : cases) {
        try {
            ChipSim sim(c.options);
            // Reached only if the constructor did not throw, which means that the bad option was
            // accepted.
            ADD_FAILURE() << "started with " << c.options[0];
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(Session, FileTimesAndTheToolsReleaseAreReadOnTheChipsClock)
{
    // The null entry is the run without a fault. The cast gives both list entries one type,
    // without which the loop's list type could not be deduced.
    for (const char* fault : {static_cast<const char*>(nullptr), "rdrev:2:hangup"}) {
        const std::string name = fault ? fault : "no fault";
        ChipSim sim(fault ? std::vector<std::string>{"--fault", fault} : std::vector<std::string>{});
        const std::string before = sim.folder() + "/before.txt", after = sim.folder() + "/after.txt";
        std::ofstream(before) << "x";
        const double opening = sim.now();
        {
            SerialEnd tool(sim.link());
            EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:");
            tool.write("rdrev ");
            // With the fault, the second "rdrev " is met by a hang-up, so the read ends with
            // nothing instead of the prompt.
            EXPECT_EQ(tool.readUntil(">>:"), fault ? "" : "#OK>>:");
        }
        std::ofstream(after) << "x";
        const double asked = sim.eventTime(" < \"rdrev \"");
        // The search starts a microsecond after the first hit, so that it finds the second command
        // and not the same event again.
        const double second = sim.eventTime(" < \"rdrev \"", asked + 1e-6);
        ASSERT_GE(asked, 0);
        ASSERT_GT(second, asked);
        EXPECT_EQ(sim.eventTime(" < \"nothing\""), -1);
        // Written before the first command and after the last; the margin is the file
        // system's clock tick.
        EXPECT_LE(sim.fileTime(before), asked + 0.02) << name;
        EXPECT_GE(sim.fileTime(after), second - 0.02) << name;
        EXPECT_EQ(sim.fileTime(sim.folder() + "/none"), -1);
        // The tool's end closed after its last command, a hung-up one too; the chip may note it
        // late, never early.
        const double released = sim.releasedAt(second);
        EXPECT_GE(released, second) << name;
        EXPECT_LE(opening, asked) << name;
        EXPECT_GE(sim.now(), released) << name;
    }
}

TEST(Session, AToolEndThatOutlivesAHangUpIsSeenClosingAndLeavesTheNewSessionAlone)
{
    ChipSim sim({"--fault", "rdrev:1:hangup"});
    // Held by pointer so that this end can be closed at a chosen moment, after the new session has
    // begun.
    auto old = std::make_unique<SerialEnd>(sim.link());
    EXPECT_EQ(old->exchange("rdrev "), "");
    // The new pty serves while the old end is still open; neither the hang-up nor the new
    // tool's open is the old end's release.
    SerialEnd tool(sim.link());
    EXPECT_EQ(tool.exchange("cpbin 0 2000 4 0", "\n"), "by hex mode:\n");
    const double served = sim.eventTime(" > \"by hex mode:");
    ASSERT_GE(served, 0);
    EXPECT_EQ(sim.releasedAt(0), -1);
    old.reset();
    // The release is stamped when the old end closes, so it can't lie before the reply already
    // served on the new pty.
    EXPECT_GE(sim.releasedAt(0), served);
    // The download on the new pty goes on.
    EXPECT_EQ(tool.exchange("\x01\x02\x03\x04", "\n"), "checksum is:0x0000000a\n");
}

TEST(Session, StoppingRemovesThePortLocksOfToolsThatEndedOnly)
{
    const std::string folder = "/var/lock";
    if (::access(folder.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no lock folder to write";
    // A process that has ended: its lock is stale.
    const pid_t ended = ::fork();
    // The child leaves through _exit, which skips the exit handlers and buffered output inherited
    // from the test. The parent must then wait for it, because an unreaped child still holds its
    // process id and would pass for a running owner.
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    ChipSim sim;
    char device[256] = {};
    // readlink writes no terminator; the zeroed buffer and the size reduced by one make sure that
    // there is one.
    ASSERT_GT(::readlink(sim.link().c_str(), device, sizeof device - 1), 0);
    // Builds the lock name from a port path by dropping a leading "/dev/" and turning the other
    // slashes into underscores: "/dev/pts/5" gives "LCK..pts_5", while "/tmp/a" gives
    // "LCK.._tmp_a".
    auto lockOf = [&](std::string port) {
        if (port.rfind("/dev/", 0) == 0)
            port.erase(0, 5);
        std::replace(port.begin(), port.end(), '/', '_');
        return folder + "/LCK.." + port;
    };
    // One port can be locked under several names: its link, the link reached through "/dev/..",
    // and the device behind it. The last row adds a digit to the link's name, so removal by mere
    // prefix would be noticed.
    const struct {
        std::string lock;
        pid_t owner;
        bool removed;
    } table[] = {
        {lockOf(sim.link()), ended, true},
        {lockOf("/dev/.." + sim.link()), ended, true},
        {lockOf(device), ended, true},
        {lockOf(sim.link() + "2"), ended, false},  // another port's
    };
    for (const auto& row : table)
        std::ofstream(row.lock) << row.owner << "\nSleetwick\nhost\n";
    // The same port held by a running tool keeps its lock.
    ChipSim held;
    const std::string heldLock = lockOf(held.link());
    // The owner is this test process, which is alive throughout, so the lock counts as held even
    // though its port's instance stops.
    std::ofstream(heldLock) << ::getpid() << "\nSleetwick\nhost\n";

    sim.stop();
    held.stop();
    for (const auto& row : table) {
        // A nonzero result from access means that the file is gone. The unlink after it clears up
        // what was rightly kept, as the folder is shared with the rest of the system.
        EXPECT_EQ(::access(row.lock.c_str(), F_OK) != 0, row.removed) << row.lock;
        ::unlink(row.lock.c_str());
    }
    EXPECT_EQ(::access(heldLock.c_str(), F_OK), 0);
    ::unlink(heldLock.c_str());
}
