/*
 * Checks the verdict a WorkerReplyBuffer gives on a reply together with the bytes it holds
 * afterwards. Table rows each get a fresh buffer, while the last test keeps one buffer through
 * several appends, so what earlier appends left behind counts.
 */
#include "core/WorkerReplyBuffer.h"

#include <gtest/gtest.h>

namespace {

WorkerReplyBuffer holding(const QByteArray& bytes)
{
    WorkerReplyBuffer b;
    b.append(bytes);
    return b;
}

}  // namespace

TEST(WorkerReplyBuffer, CheckOkJudgesMarkersAndKeepsOnlyAPromptedSuccess)
{
    // Rows with a zero byte pass their length, because a QByteArray built from a plain literal
    // stops at the first zero: without the 7, the sixth reply would be empty.
    const struct {
        QByteArray reply;
        int result;
        QByteArray left;
    } cases[] = {
        {"#OK>>:", 0, "#OK>>:"},
        {"#OK", 0, ""},
        {"#ER>>:", 1, ""},
        {"#OK#ER>>:", 1, ""},  // both markers: a failure, prompt or not
        {"garbage>>:", 1, ""},
        {QByteArray("\0#OK>>:", 7), 1, ""},  // text ends at the first zero byte
        {QByteArray("#OK>>:\0#ER", 10), 0, QByteArray("#OK>>:\0#ER", 10)},
    };
    for (const auto& c : cases) {
        WorkerReplyBuffer b = holding(c.reply);
        EXPECT_EQ(b.checkOk(), c.result) << c.reply.constData();
        EXPECT_EQ(b.data(), c.left) << c.reply.constData();
    }
}

TEST(WorkerReplyBuffer, ImageRequestConsumesUpToOneBytePastIt)
{
    // A found request is removed with everything before it and one byte after it, here the
    // newline. Without a request, the rows keep only replies that hold the prompt.
    const struct {
        QByteArray reply;
        int result;
        QByteArray left;
    } cases[] = {
        {"#OK>>:by hex mode:\nchecksum", 0, "checksum"},
        {"by hex mode:", 0, ""},
        {"\xc3\xa9 by hex mode:\nX", 0, "X"},  // a two-byte character before the request
        {"#ER>>:", 1, "#ER>>:"},
        {">>:", 1, ">>:"},
        {"noise", 1, ""},
    };
    for (const auto& c : cases) {
        WorkerReplyBuffer b = holding(c.reply);
        EXPECT_EQ(b.checkImageRequest(), c.result) << c.reply.constData();
        EXPECT_EQ(b.data(), c.left) << c.reply.constData();
    }
}

TEST(WorkerReplyBuffer, OverlongTextAndCompleteTranscriptsAreDropped)
{
    WorkerReplyBuffer b;
    // 990 + 10 = 1000 bytes still fit; six more would make 1006.
    b.append(QByteArray(990, 'a'));
    b.append("0123456789");
    EXPECT_EQ(b.data().size(), 1000);
    b.append("#OK>>:");  // crosses the limit: lost with the rest
    EXPECT_TRUE(b.data().isEmpty());
    EXPECT_FALSE(b.holds(WorkerReplyBuffer::Ok));

    b.append("by hex mode:\nchecksum is:0x01\n");
    EXPECT_TRUE(b.holds(WorkerReplyBuffer::Checksum));
    b.append("bye-bye!");
    EXPECT_TRUE(b.data().isEmpty());
}
