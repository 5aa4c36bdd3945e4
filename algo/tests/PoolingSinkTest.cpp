/*
 * Checks that PoolingSink reduces interleaved frames to one channel, the loudest by summed
 * magnitude, and passes it to a mono sink. RecordingSink stands at the receiving end and keeps the
 * samples and the number of flush and close calls. A choice covers everything written since the
 * previous flush, so the tests write, flush and only then look at what arrived.
 */
#include "SignalFileTestSupport.h"

#include "vexal/sio/PoolingSink.h"

#include <cmath>
#include <limits>

using namespace sio_test;
using vexal::sio::PoolingSink;
using vexal::sio::SignalSink;

namespace {

// Mono sink that records what reaches it.
class RecordingSink : public SignalSink {
public:
    // The channel count can be set so that the death test can offer a sink that is not mono.
    explicit RecordingSink(int channels = 1) : channels_(channels) {}
    int numChannels() const override { return channels_; }
    void flush() override { flushes++; }
    void close() override { closes++; }
    void writeSample(float x) override { samples.push_back(x); }

    std::vector<float> samples;
    int flushes = 0;
    int closes = 0;

private:
    int channels_;
};

}  // namespace

TEST(PoolingSink, ForwardsTheChannelWithTheLargestAbsoluteSum)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct Case {
        const char* name;
        int channels;
        // Interleaved samples. In the case that sums over all frames, channel 0 adds up to 0 + 0.5
        // + 0.5 = 1.0 and beats 0.9, though channel 1 has the highest single sample.
        std::vector<float> frames;
        int chosen;
    } cases[] = {
        {"second is louder", 2, {0.1f, 0.5f}, 1},
        {"equal sums keep the lowest index", 2, {0.5f, -0.5f, -0.25f, 0.25f}, 0},
        {"negative samples count by magnitude", 3, {0.1f, -0.9f, 0.2f, 0.1f, -0.1f, 0.3f}, 1},
        {"sum over all frames, not the last", 2, {0.0f, 0.9f, 0.5f, 0.0f, 0.5f, 0.0f}, 0},
        {"a NaN channel loses", 2, {nan, 0.1f}, 1},
        {"all channels NaN keeps the first", 3, {nan, nan, nan, 0.5f, 0.25f, 0.75f}, 0},
        {"mono", 1, {0.1f, -0.2f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink next;
        PoolingSink sink(c.channels, &next);
        EXPECT_EQ(sink.numChannels(), c.channels);
        const int frames = static_cast<int>(c.frames.size()) / c.channels;
        sink.write(c.frames.data(), frames);
        sink.flush();
        ASSERT_EQ(next.samples.size(), static_cast<size_t>(frames));
        for (int n = 0; n < frames; n++) {
            const float expected = c.frames[static_cast<size_t>(n) * c.channels + c.chosen];
            // NaN is unequal even to itself, so EXPECT_EQ would fail on a correctly forwarded NaN.
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(next.samples[n])) << "frame " << n;
            else
                EXPECT_EQ(next.samples[n], expected) << "frame " << n;
        }
        EXPECT_EQ(next.flushes, 1);
    }
}

// 45000 frames take three chunks; each flush chooses anew and forwards only what came since.
TEST(PoolingSink, ManyFramesAcrossChunksAndFlushes)
{
    RecordingSink next;
    PoolingSink sink(2, &next);
    const int frames = 45000;
    std::vector<float> in(static_cast<size_t>(frames) * 2);
    for (int n = 0; n < frames; n++) {
        // Channel 0 rises from 0 towards 1, and its running sum overtakes that of the constant
        // 0.25 only after about 22500 frames. A choice made on the early frames would therefore
        // pick channel 1.
        in[2 * n] = static_cast<float>(n) / frames;
        in[2 * n + 1] = 0.25f;
    }
    sink.write(in.data(), frames);
    sink.flush();
    ASSERT_EQ(next.samples.size(), static_cast<size_t>(frames));
    for (int n = 0; n < frames; n++)
        ASSERT_EQ(next.samples[n], in[2 * n]) << "frame " << n;

    // Second round: channel 1 is now louder; the sums of the first round are forgotten.
    next.samples.clear();
    // Channel 1 now leads by 0.4 to 0.2. Had the earlier sums been kept, channel 0 would still be
    // far ahead.
    const float second[] = {0.1f, 0.2f, 0.1f, 0.2f};
    sink.write(second, 2);
    sink.writeSample(0.15f);  // an incomplete last frame is dropped
    sink.flush();
    EXPECT_EQ(next.samples, (std::vector<float>{0.2f, 0.2f}));
    EXPECT_EQ(next.flushes, 2);

    sink.close();
    EXPECT_EQ(next.closes, 1);
}

TEST(PoolingSinkDeathTest, ShapeIsAProgrammingError)
{
    RecordingSink stereo(2);
    // The expected text is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(PoolingSink(2, &stereo), "Assertion failed: next->numChannels\\(\\) == 1");
    // A valid mono sink, so that the channel count of 0 is the one thing left to object to.
    RecordingSink mono;
    EXPECT_DEATH(PoolingSink(0, &mono), "Assertion failed: numchs >= 1");
}
