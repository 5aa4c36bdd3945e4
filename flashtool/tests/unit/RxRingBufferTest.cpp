/*
 * Fixes the behaviour of the receive ring at its limits: full, empty, wrapped and cleared. The
 * ring has 1000 slots and holds at most 999 bytes. Taking or clearing moves the indexes and leaves
 * the old bytes in place, so several tests first fill slots with known values and then read those
 * leftovers through peekAt and mid.
 */
#include "core/RxRingBuffer.h"

#include <gtest/gtest.h>

namespace {

QByteArray seq(int n, int from = 1)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char((from + i) & 0xFF));
    return b;
}

}  // namespace

TEST(RxRingBuffer, HoldsAtMost999BytesAndDropsTheOldest)
{
    RxRingBuffer ring;
    // One byte too many: value 1 is dropped and 2 becomes the oldest. The push below drops the 2,
    // so pop returns 3.
    ring.append(seq(1000));
    EXPECT_EQ(ring.count(), 999);
    EXPECT_EQ(ring.peek(), char(2));  // the first byte is gone
    ring.push(char(0x55));
    EXPECT_EQ(ring.count(), 999);
    EXPECT_EQ(ring.pop(), char(3));
    EXPECT_EQ(ring.count(), 998);
}

TEST(RxRingBuffer, EmptyRingReadsGiveZeroesAndEmptyArrays)
{
    RxRingBuffer ring;
    EXPECT_EQ(ring.pop(), 0);
    EXPECT_EQ(ring.peek(), 0);
    EXPECT_EQ(ring.peekAt(5), 0);
    // An empty ring yields nothing here, although mid on a ring with data can read past the held
    // count.
    EXPECT_TRUE(ring.mid(0, 4).isEmpty());
    EXPECT_TRUE(ring.takeAll().isEmpty());
    EXPECT_TRUE(ring.take(0).isEmpty());
    EXPECT_TRUE(ring.take(-3).isEmpty());
    EXPECT_EQ(ring.count(), 0);
}

TEST(RxRingBuffer, TakeBeyondTheHeldCountPadsWithZeroBytesAndEmptiesTheRing)
{
    RxRingBuffer ring;
    ring.append("abc");
    EXPECT_EQ(ring.take(5), QByteArray("abc\0\0", 5));
    EXPECT_EQ(ring.count(), 0);
}

TEST(RxRingBuffer, WrapAroundReadsInOrderButMidStopsAtTheStorageEnd)
{
    RxRingBuffer ring;
    // Move both indexes to 998, then hold 4 bytes in slots 998, 999, 0, 1.
    ring.append(seq(998));
    ring.take(998);
    ring.append("WXYZ");
    ASSERT_EQ(ring.count(), 4);
    EXPECT_EQ(ring.mid(0, 4), QByteArray("WX"));
    EXPECT_EQ(ring.mid(1, 4), QByteArray("X"));
    // seq(998) put the value i + 1 into slot i, so slots 2 and 3 still hold 3 and 4.
    EXPECT_EQ(ring.mid(2, 4), QByteArray("YZ") + char(3) + char(4));  // leftovers past the count
    EXPECT_EQ(ring.peekAt(3), 'Z');
    EXPECT_EQ(ring.peek(), 'W');
    EXPECT_EQ(ring.take(4), QByteArray("WXYZ"));
    EXPECT_EQ(ring.count(), 0);
}

TEST(RxRingBuffer, PeekAtBeyondTheCountShowsLeftoverSlotContent)
{
    RxRingBuffer ring;
    ring.append("abcdef");
    ring.take(6);
    ring.push('z');  // slot 6; slots 7.. still hold nothing new
    ring.clear();
    ring.append("12");  // slots 0 and 1
    EXPECT_EQ(ring.peekAt(2), 'c');  // leftover from the first pass
    EXPECT_EQ(ring.mid(0, 4), QByteArray("12cd"));  // not cut at the held count
}

TEST(RxRingBuffer, ClearResetsIndexesAndTheNextByteGoesToSlotZero)
{
    RxRingBuffer ring;
    ring.append(seq(10));
    ring.take(7);
    ring.clear();
    EXPECT_EQ(ring.count(), 0);
    ring.push('q');
    ring.clear();
    // Slot 0 held 'q' and a clear keeps stored bytes: the leftover read shows it.
    ring.push('r');
    EXPECT_EQ(ring.peekAt(0), 'r');
    EXPECT_EQ(ring.mid(0, 2), QByteArray("r") + char(2));
}

TEST(RxRingBuffer, CountFollowsPushesAndPopsAcrossManyWraps)
{
    RxRingBuffer ring;
    int expected = 0;
    // Three rounds add three bytes and remove one, so the ring fills up after about 1500 rounds
    // and the rest run at the limit. The 2500 pushes take the write index round the slots twice
    // and halfway again.
    for (int round = 0; round < 2500; ++round) {
        ring.push(char(round));
        expected = qMin(expected + 1, 999);
        if (round % 3 == 0) {
            ring.pop();
            --expected;
        }
        ASSERT_EQ(ring.count(), expected) << "round " << round;
    }
}
