#include "vexal/util/DelayedBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using vexal::DelayedBuffer;

namespace {

// Feeds frames first .. last (channel c of frame v holds v * 10 + c) and
// returns channel 0 of each output divided by 10.
std::vector<float> feed(DelayedBuffer& d, int first, int last, int numchs)
{
    std::vector<float> outs;
    std::vector<float> in(numchs), out(numchs);
    for (int v = first; v <= last; ++v) {
        for (int c = 0; c < numchs; ++c)
            in[c] = float(v * 10 + c);
        d.process(in.data(), out.data());
        for (int c = 1; c < numchs; ++c)  // channels stay together
            EXPECT_EQ(out[c], out[0] == 0 ? 0.0f : out[0] + c);
        outs.push_back(out[0] / 10);
    }
    return outs;
}

}  // namespace

TEST(DelayedBuffer, DelayChangesKeepTheStreamDelayedByExactlyTheNewAmount)
{
    DelayedBuffer d(2, 10);
    EXPECT_EQ(d.capacity(), 10);
    d.setDelay(3);
    EXPECT_EQ(feed(d, 1, 7, 2), (std::vector<float>{0, 0, 0, 1, 2, 3, 4}));
    d.setDelay(5);  // longer: zero frames, then the held frames in order
    EXPECT_EQ(feed(d, 8, 15, 2), (std::vector<float>{0, 0, 5, 6, 7, 8, 9, 10}));
    d.setDelay(2);  // shorter: 11, 12 and 13 are dropped
    EXPECT_EQ(feed(d, 16, 19, 2), (std::vector<float>{14, 15, 16, 17}));
}

TEST(DelayedBuffer, ChangesFromEveryRingPositionAndToTheEnds)
{
    // After k frames at delay L the ring position differs; every change must
    // still give the input delayed by the new amount.
    for (int from : {1, 4, 10})
        for (int to : {0, 2, 4, 10})
            for (int k = 0; k < from + 2; ++k) {
                SCOPED_TRACE(testing::Message() << from << " -> " << to << " after " << k);
                DelayedBuffer d(1, 10);
                d.setDelay(from);
                feed(d, 1, 20 + k, 1);
                d.setDelay(to);
                const int next = 21 + k;
                const std::vector<float> outs = feed(d, next, next + 15, 1);
                for (int i = 0; i < 16; ++i) {
                    const int src = next + i - to;
                    // Frames never stored before the change come out as zeros.
                    const bool held = src >= next || src > next - 1 - from;
                    EXPECT_EQ(outs[i], held ? float(src) : 0.0f) << i;
                }
            }
}

TEST(DelayedBuffer, ZeroDelayAndUnchangedDelayPassFramesThrough)
{
    DelayedBuffer d(3, 4);
    EXPECT_EQ(feed(d, 1, 3, 3), (std::vector<float>{1, 2, 3}));
    d.setDelay(2);
    feed(d, 4, 6, 3);
    d.setDelay(2);
    EXPECT_EQ(feed(d, 7, 9, 3), (std::vector<float>{5, 6, 7}));
    // In place: in and out the same frame.
    float frame[3] = {1, 2, 3};
    d.process(frame, frame);
    EXPECT_EQ(frame[0], 80.0f);
}

TEST(DelayedBufferDeathTest, CountsAndDelayRangeAreAsserted)
{
    EXPECT_DEATH(DelayedBuffer(0, 3), "numchs>0");
    EXPECT_DEATH(DelayedBuffer(1, 0), "capacity>0");
    DelayedBuffer d(1, 3);
    EXPECT_DEATH(d.setDelay(4), "delay>=0&&delay<=pp->capacity");
    EXPECT_DEATH(d.setDelay(-1), "delay>=0&&delay<=pp->capacity");
}
