/*
 * Checks a block that filters one input stream with several FIR filters at once. Each process()
 * call takes one sample and writes one value per output, and the outputs share a history of past
 * samples while setFilter() gives each its own taps.
 */
#include "vexal/util/TDConvBlock.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using vexal::TDConvBlock;

TEST(TDConvBlock, ImpulseGivesTheTapsAndFilterLengthIsClamped)
{
    TDConvBlock b(3, 3);
    const float taps[] = {1, 2, 3, 4, 5};
    b.setFilter(0, taps, 3);
    b.setFilter(1, taps, 5);  // taps beyond the size are ignored
    b.setFilter(2, taps, 1);  // missing taps become zero
    // Rows are samples and columns outputs. Output 1 was given five taps, yet the fourth row is
    // zero because only three are kept.
    const float want[4][3] = {{1, 1, 1}, {2, 2, 0}, {3, 3, 0}, {0, 0, 0}};
    const float input[4] = {1, 0, 0, 0};
    for (int n = 0; n < 4; ++n) {
        float out[3];
        b.process(input[n], out);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(out[i], want[n][i]) << n << "," << i;
    }
}

TEST(TDConvBlock, MatchesDirectConvolutionAcrossTheWrap)
{
    std::mt19937 g(5);
    std::uniform_real_distribution<float> u(-1, 1);
    const int size = 7, outs = 2;
    TDConvBlock b(outs, size);
    std::vector<float> taps[outs];
    for (int i = 0; i < outs; ++i) {
        for (int j = 0; j < size; ++j)
            taps[i].push_back(u(g));
        b.setFilter(i, taps[i].data(), size);
    }
    std::vector<float> x;
    // 40 samples pass through 7 taps, so old samples are replaced many times over.
    for (int n = 0; n < 40; ++n) {
        x.push_back(u(g));
        float out[outs];
        b.process(x.back(), out);
        for (int i = 0; i < outs; ++i) {
            // Same order and precision: tap 0 on the newest sample first.
            float sum = 0;
            for (int j = 0; j < size; ++j)
                sum = (n - j >= 0 ? x[n - j] : 0.0f) * taps[i][j] + sum;
            EXPECT_EQ(out[i], sum) << n;
        }
    }
    // A new filter applies from the next sample, on the same history.
    const float one = 1.0f;
    // The single tap clears the other six, so 0.5 comes out unchanged by the history.
    b.setFilter(1, &one, 1);
    float out[outs];
    b.process(0.5f, out);
    EXPECT_EQ(out[1], 0.5f);
}

TEST(TDConvBlockDeathTest, CountsAndIndexAreAsserted)
{
    EXPECT_DEATH(TDConvBlock(0, 3), "numchout>0");
    EXPECT_DEATH(TDConvBlock(1, 0), "size>0");
    TDConvBlock b(2, 3);
    const float t = 1;
    EXPECT_DEATH(b.setFilter(2, &t, 1), "chidx>=0&&chidx<pp->numchout");
}
