/*
 * Drives the window's reply-judging methods with bytes that the tests place straight into the
 * global rxBuffer. Judges return 0 for success and 1 for failure, and the tables also check the
 * log lines and the bytes left behind. Those leftovers matter because the next judge reads the
 * same buffer. monitorBootReply is the feeding side: it appends incoming chunks and decides what
 * is kept.
 */
#include "app/Dorvek.h"
#include "SleetwickTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class BootReplyJudges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs its application object before a window can be built.
        ensureApplication();
        window.reset(new Dorvek);
        // The buffer lives outside the window, so a new window alone would not empty it.
        rxBuffer.clear();
    }
    void TearDown() override { rxBuffer.clear(); }

    // The log lines written by `step`, in order.
    QStringList linesDuring(const std::function<void()>& step)
    {
        // The new lines are found by cutting off the old text's length, which works as long as the
        // step appends to the log and does not clear it. An entry with line breaks comes back as
        // several lines.
        const QString before = window->ui.logger->toPlainText();
        step();
        const QString after = window->ui.logger->toPlainText().mid(before.size());
        return after.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    ScratchFolder folder;
    // A pointer, because the window must wait until SetUp has made the application.
    std::unique_ptr<Dorvek> window;
};

struct JudgeCase
{
    QByteArray reply;
    int result;
    QStringList lines;
    // What rxBuffer must hold after the call.
    QByteArray left;
};

}  // namespace

TEST_F(BootReplyJudges, CheckReplyJudgesOkErrorBothAndNeither)
{
    // A reply with a visible ">>:" stays in the buffer; otherwise the buffer is emptied. When both
    // #OK and #ER are present the result is failure and nothing is logged.
    const JudgeCase table[] = {
        {"#OK>>:", 0, {"Receive #OK!"}, "#OK>>:"},
        {"#OK", 0, {"Receive #OK!"}, ""},
        {"#ER>>:", 1, {"Receive #ER!"}, "#ER>>:"},
        {"#ER", 1, {"Receive #ER!"}, ""},
        {"#OK#ER>>:", 1, {}, "#OK#ER>>:"},
        {"#OK#ER", 1, {}, ""},
        {"garbage", 1, {"Error failed!"}, ""},
        {QByteArray("\0#OK>>:", 7), 1, {"Error failed!"}, ""},  // a zero byte hides the rest
    };
    for (const JudgeCase& c : table) {
        rxBuffer = c.reply;
        int result = -1;
        EXPECT_EQ(linesDuring([&] { result = window->checkReply(); }), c.lines) << c.reply.toStdString();
        EXPECT_EQ(result, c.result) << c.reply.toStdString();
        EXPECT_EQ(rxBuffer, c.left) << c.reply.toStdString();
    }
}

TEST_F(BootReplyJudges, KeptPromptLetsASecondJudgementSeeTheSameReply)
{
    // Without the prompt, the first call would empty the buffer and leave the second nothing to
    // find.
    rxBuffer = "#OK>>:";
    EXPECT_EQ(window->checkReply(), 0);
    EXPECT_EQ(window->checkReply(), 0);
}

TEST_F(BootReplyJudges, CheckImageRequestCutsUpToTheByteAfterTheMarker)
{
    // The cut includes the line end after the marker, so "ab" is left. A lone "#ER" stays here,
    // although checkReply would remove it.
    const JudgeCase table[] = {
        {"by hex mode:\nab", 0, {"Receive image request!"}, "ab"},
        {"xx by hex mode:\n", 0, {"Receive image request!"}, ""},
        {"#ER>>:", 1, {"Receive #ER!"}, "#ER>>:"},
        {"#ER", 1, {"Receive #ER!"}, "#ER"},
        {"#OK>>:", 1, {"Do not receive image request!"}, "#OK>>:"},
        {"junk", 1, {"Do not receive image request!"}, ""},
    };
    for (const JudgeCase& c : table) {
        rxBuffer = c.reply;
        int result = -1;
        EXPECT_EQ(linesDuring([&] { result = window->checkImageRequest(); }), c.lines) << c.reply.toStdString();
        EXPECT_EQ(result, c.result) << c.reply.toStdString();
        EXPECT_EQ(rxBuffer, c.left) << c.reply.toStdString();
    }
}

TEST_F(BootReplyJudges, CheckPromptAlwaysEmptiesTheBuffer)
{
    // Since the reply is gone afterwards, any other judge must run before this one.
    const JudgeCase table[] = {
        {"#OK>>:", 0, {"Receive >>: successful!"}, ""},
        {"#OK", 1, {"Receive >>: failed!"}, ""},
    };
    for (const JudgeCase& c : table) {
        rxBuffer = c.reply;
        int result = -1;
        EXPECT_EQ(linesDuring([&] { result = window->checkPrompt(); }), c.lines);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(rxBuffer, c.left);
    }
}

TEST_F(BootReplyJudges, WaitReplyFindsAPresentPatternAtOnceAndTimesOutOtherwise)
{
    rxBuffer = "#OK>>:";
    EXPECT_EQ(window->waitReply(4000, replyPrompt, QStringLiteral("late")), 0);
    EXPECT_EQ(rxBuffer, QByteArray("#OK>>:"));

    // A limit of 0 reaches the timeout without a real wait. The partial reply stays, so later
    // bytes can still complete it.
    rxBuffer = "#OK";
    int result = -1;
    EXPECT_EQ(linesDuring([&] { result = window->waitReply(0, replyPrompt, QStringLiteral("Receive feedback timeout!")); }),
              QStringList({"Receive feedback timeout!"}));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(rxBuffer, QByteArray("#OK"));
}

TEST_F(BootReplyJudges, MonitorKeepsRepliesLogsTranscriptsAndDropsOverlongText)
{
    // 990 + 10 = 1000 bytes are kept, but 990 + 20 = 1010 are dropped whole and without a log
    // line. The explicit array lengths are needed because a plain string would end at its zero
    // byte.
    const struct {
        QByteArray before;
        QByteArray chunk;
        QStringList lines;
        QByteArray left;
    } table[] = {
        {"", "#OK>>:", {}, "#OK>>:"},
        {"", "checksum is:0x1\n>>:", {"UART RX ASCII:checksum is:0x1", ">>:"}, "checksum is:0x1\n>>:"},
        {"", "by hex mode:\nchecksum is:0x2\nbye-bye!", {"UART RX ASCII:by hex mode:", "checksum is:0x2", "bye-bye!"}, ""},
        {QByteArray(990, 'a'), QByteArray(20, 'b'), {}, ""},
        // A zero byte on the line is dropped: it would hide every later reply.
        {"#O", QByteArray("K\0>>:", 5), {}, "#OK>>:"},
        {"", QByteArray("\0#OK>>:", 7), {}, "#OK>>:"},
        {QByteArray(990, 'a'), QByteArray(10, 'b'), {}, QByteArray(990, 'a') + QByteArray(10, 'b')},
    };
    for (const auto& c : table) {
        rxBuffer = c.before;
        EXPECT_EQ(linesDuring([&] { window->monitorBootReply(c.chunk); }), c.lines) << c.chunk.toStdString();
        EXPECT_EQ(rxBuffer, c.left) << c.chunk.toStdString();
    }
}
