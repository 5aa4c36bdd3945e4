// The talking modes: echo, line responder, stream, Direct Test Mode, and the requests
// that switch modes and push bytes.
#include "ChipSimHarness.h"

#include <gtest/gtest.h>

#include <string>

using chipsim::ChipSim;
using chipsim::SerialEnd;

namespace {

// Takes a list of numbers so that zero bytes can stand anywhere; a string built from a plain
// literal would end at the first one.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(char(v));
    return out;
}

} // namespace

TEST(Talk, EchoModeSendsBackWhatItGetsAndRecordsIt)
{
    ChipSim sim({"--mode", "echo"});
    SerialEnd tool(sim.link());
    // Zero, 0xFF and a carriage return are bytes that a terminal in text mode or C string handling
    // could change or cut off, so their return shows a transparent path.
    const std::string data = bytes({0x01, 0x00, 0xFF, 'A', '\r'});
    tool.write(data);
    EXPECT_EQ(tool.readUntil(data), data);
    EXPECT_EQ(sim.received(), data);
}

TEST(Talk, LineResponderAnswersEachRequestOfItsTable)
{
    // The doubled backslashes hand the escapes to the simulator as text, and it turns them into
    // bytes itself. The equals sign parts a request from its answer.
    ChipSim sim({"--mode", "lines", "--line", "ver\\r=v1.2\\r\\n", "--line", "\\x01\\x02=\\xaa"});
    SerialEnd tool(sim.link());
    const struct {
        std::string request;
        std::string answer;
    } table[] = {
        {"ver\r", "v1.2\r\n"},
        {bytes({0x01, 0x02}), bytes({0xAA})},
        {"noise ver\r", "v1.2\r\n"},  // bytes before a request are dropped
    };
    for (const auto& row : table) {
        tool.write(row.request);
        EXPECT_EQ(tool.readUntil(row.answer), row.answer) << row.request;
    }
    // A request outside the table gets silence, not an error reply, so the check is a timed read
    // that must stay empty.
    tool.write("unknown\r");
    EXPECT_EQ(tool.readFor(100), "");
}

TEST(Talk, StreamModeSendsAnUnbrokenRunOfNumbers)
{
    // The limit matches the expected text exactly: 100 numbers of eight digits and a comma make
    // 900 bytes.
    ChipSim sim({"--stream-rate", "50000", "--stream-limit", "900"});
    SerialEnd tool(sim.link());
    // The stream is started only after the tool has opened the port, so that the first number,
    // 00000000, is not missed.
    sim.setMode("stream");
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08d,", i);
        expected += buf;
    }
    EXPECT_EQ(tool.readUntil("00000099,"), expected);
}

TEST(Talk, SendRequestPushesBytesAndModeRequestSwitchesBack)
{
    ChipSim sim;
    SerialEnd tool(sim.link());
    sim.send(bytes({0x04, 0x0E, 0x00}));
    EXPECT_EQ(tool.readUntil(bytes({0x04, 0x0E, 0x00})), bytes({0x04, 0x0E, 0x00}));
    sim.setMode("echo");
    tool.write("x");
    EXPECT_EQ(tool.readUntil("x"), "x");
    sim.setMode("boot");
    EXPECT_EQ(tool.exchange("rdrev "), "#OK>>:");
    EXPECT_THROW(sim.setMode("nonsense"), std::runtime_error);
}

TEST(Talk, DtmAnswersEachWordWithItsEvent)
{
    ChipSim sim({"--mode", "dtm", "--dtm-count", "37", "--dtm-foff", "528", "--dtm-rssi", "80", "--dtm-carrier",
                 "7", "--dtm-tpcal", "45"});
    SerialEnd tool(sim.link());
    // The rows form one session and their order matters: the first test end reports 37 because a
    // receiver test runs before it, the second reports 0 after a transmitter test. A report has
    // its top bit set, so 37 arrives as 80 25 in hex. The offset 528 is 0x0210 and fills both
    // bytes, 02 10.
    const struct {
        std::string word;
        std::string event;
    } table[] = {
        {bytes({0x00, 0x00}), bytes({0x00, 0x00})},  // reset: status
        {bytes({0x02, 0x04}), bytes({0x00, 0x00})},  // radio mode
        {bytes({0x3A, 0x28}), bytes({0x00, 0x00})},  // vendor setup word
        {bytes({0x4C, 0x94}), bytes({0x00, 0x00})},  // receiver test
        {bytes({0xC0, 0x00}), bytes({0x80, 37})},    // test end: report with the count
        {bytes({0xFF, 0x00}), bytes({0x02, 0x10})},  // frequency offset
        {bytes({0xFF, 0x04}), bytes({0x00, 45})},    // TP calibration
        {bytes({0xFF, 0x08}), bytes({0x00, 80})},    // RSSI
        {bytes({0xFF, 0x0C}), bytes({0x00, 7})},     // carrier sense
        {bytes({0x8C, 0x94}), bytes({0x00, 0x00})},  // transmitter test
        {bytes({0xC0, 0x00}), bytes({0x80, 0x00})},  // a transmitter counts nothing
    };
    for (const auto& row : table) {
        tool.write(row.word);
        EXPECT_EQ(tool.readUntil(row.event), row.event);
    }
}

TEST(Talk, DtmStreamsReportsInTheAutomaticReceiveMode)
{
    ChipSim sim({"--mode", "dtm", "--dtm-count", "5", "--dtm-report-ms", "5"});
    SerialEnd tool(sim.link());
    tool.write(bytes({0x4C, 0x94}));
    EXPECT_EQ(tool.readUntil(bytes({0x00, 0x00})), bytes({0x00, 0x00}));
    tool.write(bytes({0xFF, 0x10}));
    const std::string reports = bytes({0x00, 0x00, 0x80, 5, 0x82, 0x00, 0x80, 60});
    // Only the front is compared, because more reports may already have arrived behind the
    // expected ones. Nothing may come before them.
    EXPECT_EQ(tool.readUntil(reports).substr(0, reports.size()), reports);
    tool.write(bytes({0xC0, 0x00}));
    // Streamed reports still on their way can precede the answer to the test end, so it is
    // searched for and not compared with the whole text.
    EXPECT_NE(tool.readUntil(bytes({0x80, 5})).find(bytes({0x80, 5})), std::string::npos);
    // The first read drains what was still in transit; only the second one has to be silent.
    tool.readFor(50);
    EXPECT_EQ(tool.readFor(50), "") << "the stream ends with the test";
}

TEST(Talk, DtmFaults)
{
    const struct {
        const char* fault;
        std::string event;  // what the faulty answer is
        bool late;
    } table[] = {
        {"reset:1:short", bytes({0x00}), false},
        {"reset:1:errbit", bytes({0x00, 0x01}), false},
        {"reset:1:silent", "", false},
        {"reset:1:late=300", bytes({0x00, 0x00}), true},
    };
    for (const auto& row : table) {
        // Each fault names the first reset, so every row needs its own instance, whose count
        // starts afresh.
        ChipSim sim({"--mode", "dtm", "--fault", row.fault});
        SerialEnd tool(sim.link());
        tool.write(bytes({0x00, 0x00}));
        // The quiet read must come first: the answer is held back for 300 ms, and readUntil alone
        // would accept it whether late or on time.
        if (row.late)
            EXPECT_EQ(tool.readFor(100), "") << row.fault;
        // An empty event means no answer at all. Waiting for an empty string would prove nothing,
        // so the silence is checked over a period of time.
        if (row.event.empty()) {
            EXPECT_EQ(tool.readFor(100), "") << row.fault;
        } else {
            EXPECT_EQ(tool.readUntil(row.event), row.event) << row.fault;
        }
        // The next word is answered as usual.
        tool.write(bytes({0x02, 0x04}));
        // The fault covers a single reset, so this word must get the ordinary two-byte status.
        EXPECT_EQ(tool.readUntil(bytes({0x00, 0x00})), bytes({0x00, 0x00})) << row.fault;
    }
}
