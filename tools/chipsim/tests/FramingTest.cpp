// How received bytes are cut into commands, without a pty.
#include "BootLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace chipsim;

namespace {

// Feeds the chunks one after another (no quiet gap between them), then lets the line go
// quiet once; returns every unit as "word|raw".
std::vector<std::string> units(BootLoader& boot, const std::vector<std::string>& chunks)
{
    std::vector<std::string> out;
    // Drains every unit that is complete so far. Each must be executed before the next is asked
    // for, since a segment header changes how the bytes behind it are cut.
    auto take = [&](bool quiet) {
        while (auto c = boot.next(quiet)) {
            out.push_back(c->word + "|" + c->raw);
            boot.execute(*c);
        }
    };
    for (const std::string& chunk : chunks) {
        boot.feed(chunk.data(), chunk.size());
        take(false);
    }
    // The final quiet lets a unit without a closing mark end, such as a cpbin header or "xyz".
    take(true);
    return out;
}

} // namespace

TEST(Framing, CommandsEndAtTheirClosingBlankOrWhenTheLineGoesQuiet)
{
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<std::string> expected;
    };
    // Nothing in front of the bar means the word was not understood; the raw bytes are still
    // returned, closing blank included. Digits may follow a word directly, so "rdreg11004000 " has
    // the word rdreg.
    const std::vector<Case> cases = {
        {"two commands in one chunk", {"rdrev rdreg11004000 "}, {"rdrev|rdrev ", "rdreg|rdreg11004000 "}},
        {"one byte at a time", {"w", "r", "i", "t", "e", "4", "0", "0", "0", " ", "1", " "}, {"write|write4000 1 "}},
        {"er256 has no blank", {"er256"}, {"er256|er256"}},
        {"er512 with blank", {"er512 "}, {"er512|er512 "}},
        {"header ends only when quiet", {"cpbin 0 a000 10 11002000"}, {"cpbin|cpbin 0 a000 10 11002000"}},
        {"missing field is not understood", {"era4k"}, {"|era4k"}},
        {"unknown word up to its blank", {"hello rdrev "}, {"|hello ", "rdrev|rdrev "}},
        {"unknown without blank waits for quiet", {"xyz"}, {"|xyz"}},
        {"word prefix then something else", {"rdx "}, {"|rdx "}},
        {"line ends between commands are skipped", {"\r\nrdrev \r\n"}, {"rdrev|rdrev "}},
    };
    for (const Case& c : cases) {
        ChipMemory memory;
        BootLoader boot(ChipModel::First, memory, {});
        EXPECT_EQ(units(boot, c.chunks), c.expected) << c.what;
    }
}

TEST(Framing, SegmentBytesAreTakenByCountAndTheChecksumByDigits)
{
    ChipMemory memory;
    BootLoader boot(ChipModel::First, memory, {});
    // The segment bytes look like commands and hold a zero byte; they are data all the same.
    std::string header = "bin c0 2000 c 11002000";
    // The explicit length keeps the zero byte and what follows: 6 + 1 + 5 = 12 bytes, the "c" in
    // the header.
    std::string image("rdrev \0era4k", 12);
    // The header gets a call of its own because it needs the quiet at the end to be complete.
    auto got = units(boot, {header});
    EXPECT_EQ(got, std::vector<std::string>{"bin|" + header});
    uint32_t sum = 0;
    for (unsigned char b : image)
        sum += b;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", unsigned(sum));
    // No quiet falls between these chunks, so the cuts come from counting: 12 data bytes, then the
    // eight digits 0000041a (the sum is 1050), then a normal command.
    got = units(boot, {image, text, "rdrev "});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "image|" + image);
    EXPECT_EQ(got[1], std::string("checksum|") + text);
    EXPECT_EQ(got[2], "rdrev|rdrev ");
    EXPECT_EQ(memory.read(0x2000, 12), std::vector<uint8_t>(image.begin(), image.end()));
}

TEST(Framing, TextThatIsNoChecksumEndsTheDownload)
{
    ChipMemory memory;
    BootLoader boot(ChipModel::First, memory, {});
    // The length is 1, so the single byte sent next completes the segment and leaves the chip
    // expecting a checksum.
    units(boot, {"cpbin 0 2000 1 0"});
    units(boot, {std::string(1, '\x05')});
    // A command where the checksum was expected is taken as a command.
    EXPECT_EQ(units(boot, {"rdreg2000 "}), std::vector<std::string>{"rdreg|rdreg2000 "});
}

TEST(Framing, ResetDropsAHalfReceivedSegment)
{
    ChipMemory memory;
    BootLoader boot(ChipModel::First, memory, {});
    // The header announces 0x100 = 256 bytes and three arrive, leaving 253 open. reset() must drop
    // that count along with the data, so that "rdrev " is read as a command and not as more of the
    // segment.
    units(boot, {"cpbin 0 2000 100 0", "abc"});
    boot.reset();
    EXPECT_EQ(units(boot, {"rdrev "}), std::vector<std::string>{"rdrev|rdrev "});
}
