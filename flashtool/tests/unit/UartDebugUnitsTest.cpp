/*
 * Checks the parts behind UART debugging that need no port: cutting data into batches, reading
 * command files and feeding received bytes out in blocks. Each is driven with plain data, and the
 * cases centre on the limits, such as sizes of zero or below, bad lines and exactly full blocks.
 */
#include "hci/UartDebugUnits.h"

#include <QBuffer>

#include <gtest/gtest.h>

TEST(UartDebugUnits, BatchPlanCutsTheBytesInOrder)
{
    const struct
    {
        int length, size;
        // Pairs of offset and length. The last batch takes the rest, so 10 bytes by 4 end with {8,
        // 2}; a size of 0 or less puts all bytes in one batch.
        QList<QPair<int, int>> batches;
    } table[] = {
        {10, 4, {{0, 4}, {4, 4}, {8, 2}}},
        {8, 4, {{0, 4}, {4, 4}}},
        {3, 0, {{0, 3}}},
        {3, 10, {{0, 3}}},
        {3, -2, {{0, 3}}},
    };
    for (const auto& row : table) {
        QList<QPair<int, int>> got;
        for (const Batch& b : batchPlan(row.length, row.size))
            got.append({b.offset, b.length});
        EXPECT_EQ(got, row.batches) << row.length << "/" << row.size;
    }
}

namespace {

DebugCommandFile parse(const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return parseDebugCommandFile(&buffer);
}

}  // namespace

TEST(UartDebugUnits, CommandFileLinesGiveBytesDisplayAndWait)
{
    const DebugCommandFile file = parse("01 02 0A:100\n\n  \"AT\":50  \n01 02:10 // note\n// x\n0102:7\n\"a:b\":0\n");
    // Line numbers start at 1, so 0 means that no line was bad.
    ASSERT_EQ(file.errorLine, 0);
    // Seven lines give four commands, as the empty line and the comment lines produce none.
    ASSERT_EQ(file.commands.size(), 4);
    const struct
    {
        const char* hex;
        // True for data written as hex, false for quoted text. A colon inside the quotes belongs
        // to the text and does not start the wait time.
        bool hexLog;
        int wait;
    } expected[] = {{"01020a", true, 100}, {"4154", false, 50}, {"0102", true, 7}, {"613a62", false, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(file.commands[i].bytes.toHex(), QByteArray(expected[i].hex)) << i;
        EXPECT_EQ(file.commands[i].hexLog, expected[i].hexLog) << i;
        EXPECT_EQ(file.commands[i].waitMs, expected[i].wait) << i;
    }
}

TEST(UartDebugUnits, CommandFileStopsAtTheFirstBadLineAndSendsNothing)
{
    const struct
    {
        const char* text;
        int line;
    } table[] = {
        {"01:1\n02:2\nxyz\n", 3},
        {":100\n", 1},  // no data: never a byte 00
        {"01  02:10\n", 1},
        {"zz:10\n", 1},
        {"01 02\n", 1},
        {"01:10x\n", 1},
    };
    for (const auto& row : table) {
        const DebugCommandFile file = parse(row.text);
        EXPECT_EQ(file.errorLine, row.line) << row.text;
        EXPECT_TRUE(file.commands.isEmpty()) << row.text;
    }
}

TEST(UartDebugUnits, FeedShowsWholeBlocksOnlyWhileMoreThanOneIsHeld)
{
    RxFeed feed;
    feed.append(QByteArray(40, 'x'));
    // A block is taken only while more than 16 bytes are held: 40 falls to 24, then to 8, and
    // those 8 stay.
    const QList<QByteArray> blocks = feed.takeBlocks(16);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0].size(), 16);
    EXPECT_EQ(feed.count(), 8);
    EXPECT_EQ(feed.takeAll().size(), 8);

    feed.append(QByteArray(16, 'y'));
    EXPECT_TRUE(feed.takeBlocks(16).isEmpty()) << "exactly one block waits for more or the time-out";
    EXPECT_TRUE(feed.takeBlocks(0).isEmpty());
    EXPECT_TRUE(feed.takeBlocks(-4).isEmpty());

    // A feed length beyond any ring: bytes are kept, none dropped, and shown in its pieces.
    RxFeed big;
    QByteArray sent;
    // The pattern repeats every 251 bytes, which does not divide 1000, so a lost or swapped block
    // would change the result.
    for (int i = 0; i < 2500; ++i)
        sent.append(char(i % 251));
    big.append(sent.left(1200));
    big.append(sent.mid(1200));
    QByteArray shown;
    // Two blocks of 1000 come out, and takeAll gives the last 500.
    for (const QByteArray& b : big.takeBlocks(1000)) {
        EXPECT_EQ(b.size(), 1000);
        shown += b;
    }
    shown += big.takeAll();
    EXPECT_EQ(shown, sent);
}
