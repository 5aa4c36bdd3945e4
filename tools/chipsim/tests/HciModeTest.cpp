// HCI mode: command packets answered with events, advertising reports on request.
#include "ChipSimHarness.h"
#include "HciChip.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

using chipsim::ChipSim;
using chipsim::SerialEnd;

namespace {

// Bytes from blank-separated hex pairs.
std::string bytes(const std::string& hex)
{
    // Reading with >> splits on any run of blanks, so an empty string gives no bytes at all, which
    // is how the row for half a packet expects silence.
    std::istringstream in(hex);
    std::string out, pair;
    while (in >> pair)
        out += char(std::stoi(pair, nullptr, 16));
    return out;
}

} // namespace

TEST(HciChip, CommandsAreAnsweredWithTheirEvents)
{
    chipsim::ChipMemory memory;
    // Opcodes travel low byte first: "01 03 0C 00" is opcode 0x0C03 with no parameters, and its
    // answer repeats 03 0C before the status byte 00.
    const struct {
        const char* what;
        const char* command;
        const char* events;
    } cases[] = {
        {"reset", "01 03 0C 00", "04 0E 04 01 03 0C 00"},
        {"advertising enable", "01 0A 20 01 01", "04 0E 04 01 0A 20 00"},
        {"wrong parameter length", "01 0A 20 02 01 00", "04 0E 04 01 0A 20 12"},
        {"unknown opcode", "01 34 12 00", "04 0F 04 01 01 34 12"},
        {"disconnect: status then completion", "01 06 04 03 40 00 13", "04 0F 04 00 01 06 04 04 05 04 00 40 00 16"},
        {"test end counts no packets", "01 1F 20 00", "04 0E 06 01 1F 20 00 00 00"},
        {"stray bytes before a packet", "FF 00 01 03 0C 00", "04 0E 04 01 03 0C 00"},
        {"half a packet", "01 03 0C", ""},
    };
    for (const auto& c : cases) {
        // A new chip for each row, since feed() keeps unfinished input and one row's leftovers
        // would otherwise join the next row's command.
        chipsim::HciChip chip;
        EXPECT_EQ(chip.feed(bytes(c.command), memory), bytes(c.events)) << c.what;
    }
    // One chip across two calls: the packet cut after 01 03 is completed by 0C 00, and the second
    // packet in the same call gets its own event.
    chipsim::HciChip chip;
    EXPECT_EQ(chip.feed(bytes("01 03"), memory), "");
    EXPECT_EQ(chip.feed(bytes("0C 00 01 03 0C 00"), memory), bytes("04 0E 04 01 03 0C 00 04 0E 04 01 03 0C 00"));
}

TEST(HciMode, ReadBdAddrAnswersTheMacWordsAndReportsComeOnRequest)
{
    ChipSim sim({"--hci", "--mac", "112233445566"});
    SerialEnd tool(sim.link());
    tool.write(bytes("01 09 10 00"));
    // The address goes out lowest byte first, so 112233445566 ends the event as 66 55 44 33 22 11.
    const std::string answer = bytes("04 0E 0A 01 09 10 00 66 55 44 33 22 11");
    EXPECT_EQ(tool.readUntil(answer), answer);

    sim.hci("adv 2");
    // The length 0E covers the 14 bytes after it, among them the six address bytes, the data
    // length 02 and the data A0 A1.
    const std::string report = bytes("04 3E 0E 02 01 00 00 01 02 03 04 05 06 02 A0 A1 C4");
    EXPECT_EQ(tool.readUntil(report), report);
    EXPECT_THROW(sim.hci("adv 40"), std::runtime_error);

    // Off: the boot loader answers again.
    sim.hci("off");
    EXPECT_NE(tool.exchange("rdreg4000 ").find("#OK"), std::string::npos);
}
