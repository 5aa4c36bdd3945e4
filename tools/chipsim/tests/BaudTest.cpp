// The chip follows the rate set on the pty and changes its own on "uarts".
#include "ChipSimHarness.h"

#include <gtest/gtest.h>

#include <termios.h>

using chipsim::ChipSim;
using chipsim::SerialEnd;

TEST(Baud, SecondModelAnswersAtTheOldRateThenOnlyAtTheNewOne)
{
    ChipSim sim({"--model", "3402"});
    SerialEnd tool(sim.link());
    EXPECT_EQ(tool.exchange("uarts500000 "), "#OK>>:");
    EXPECT_EQ(sim.baud(), 500000u);
    // Still at 115200 the tool is not understood: no answer at all.
    EXPECT_EQ(tool.exchange("rdrev ", ">>:", 100), "");
    tool.setBaud(500000);
    EXPECT_EQ(tool.exchange("rdrev "), "#ER>>:");
    EXPECT_NE(sim.transcript().find("not understood at 115200 (chip at 500000)"), std::string::npos);
}

TEST(Baud, FirstModelReachesTheHighRatesAfterTheClockSwitch)
{
    ChipSim sim({"--model", "3412"});
    SerialEnd tool(sim.link());
    EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:");
    EXPECT_EQ(tool.exchange("clock48 "), "#OK>>:");
    EXPECT_EQ(tool.exchange("uarts1500000 "), "#OK>>:");
    tool.setBaud(1500000);
    EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:");
    EXPECT_EQ(sim.baud(), 1500000u);
    EXPECT_EQ(sim.lineBaud(), 1500000u);
}

TEST(Baud, RateSetWithPlainTermiosIsSeen)
{
    // The tool may set standard rates through termios constants rather than a number.
    struct Case { speed_t code; uint32_t rate; };
    ChipSim sim;
    SerialEnd tool(sim.link());
    for (const Case& c : {Case{B9600, 9600}, Case{B500000, 500000}, Case{B1000000, 1000000}, Case{B115200, 115200}}) {
        termios t;
        ASSERT_EQ(tcgetattr(tool.fd(), &t), 0);
        cfsetspeed(&t, c.code);
        ASSERT_EQ(tcsetattr(tool.fd(), TCSANOW, &t), 0);
        EXPECT_EQ(sim.lineBaud(), c.rate);
    }
    EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:");
}

TEST(Baud, SearchFindsTheChipOnlyAtItsRate)
{
    // A rate search as the tool runs it: set the line, send "uarts" + rate, look for '#'.
    ChipSim sim({"--baud", "38400", "--mismatch", "noise"});
    SerialEnd tool(sim.link());
    for (uint32_t rate : {115200u, 76800u, 38400u}) {
        tool.setBaud(rate);
        // Noise has neither '#' nor ':'; its third byte tells that all of it has come.
        std::string reply = tool.exchange("uarts" + std::to_string(rate) + " ", rate == 38400 ? ">>:" : "\xfe");
        if (rate == 38400) {
            EXPECT_EQ(reply, "#OK>>:");
        } else {
            EXPECT_FALSE(reply.empty()) << "noise expected at " << rate;
            EXPECT_EQ(reply.find_first_of("#:"), std::string::npos) << rate;
        }
    }
    EXPECT_EQ(sim.baud(), 38400u);
}
