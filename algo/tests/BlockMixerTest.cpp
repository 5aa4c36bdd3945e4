/*
 * Checks a mixer that, for each output and bin, sums the current and earlier input blocks weighted
 * by filter taps. The mixer remembers past blocks between calls of mix, so the tests feed
 * sequences and the order of calls is part of the expectation. Filters are written through the
 * matrix that filter(m, n) returns, taps as rows and bins as columns, before the first block goes
 * in.
 */
#include "BlasTestSupport.h"

#include "vexal/transform/BlockMixer.h"

using namespace blastest;
using vexal::transform::BlockMixer;

TEST(BlockMixer, TwoTapFilterDelaysAndWeightsEveryBin)
{
    BlockMixer mix(1, 1, 4, 2);
    ComplexMatrix* f = mix.filter(0, 0);
    for (int k = 0; k < 4; ++k) {
        f->data()[0][k] = Complex{1, 0};
        f->data()[1][k] = Complex{0.5f, 0};
    }
    // A unit impulse brings out the taps in turn: 1, then 0.5, then 0 once it has left the two-tap
    // memory. These values are exact in float, so plain equality works.
    ComplexMatrix in(1, 4), out(1, 4);
    const float seq[3] = {1, 0, 0};
    const float want[3] = {1, 0.5f, 0};
    for (int b = 0; b < 3; ++b) {
        in.fill(Complex{seq[b], 0});
        mix.mix(&in, &out);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(val(&out, 0, k), cd(want[b], 0)) << b << "," << k;
    }
}

TEST(BlockMixer, MatchesReferenceMixOfRandomFiltersAndBlocks)
{
    Rng g(51);
    struct Shape {
        int ins, outs, bins, flen;
    } shapes[] = {{1, 1, 1, 1}, {2, 3, 160, 4}, {4, 2, 17, 3}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << s.ins << " in, " << s.outs << " out, " << s.flen << " taps");
        BlockMixer mix(s.ins, s.outs, s.bins, s.flen);
        EXPECT_EQ(mix.numIns(), s.ins);
        EXPECT_EQ(mix.numOuts(), s.outs);
        EXPECT_EQ(mix.numBins(), s.bins);
        EXPECT_EQ(mix.filterLength(), s.flen);
        for (int m = 0; m < s.outs; ++m)
            for (int n = 0; n < s.ins; ++n)
                for (int t = 0; t < s.flen; ++t)
                    for (int k = 0; k < s.bins; ++k)
                        mix.filter(m, n)->data()[t][k] = Complex{uniform(g), uniform(g)};
        std::vector<std::unique_ptr<ComplexMatrix>> blocks;
        ComplexMatrix out(s.outs, s.bins);
        // Covers the first calls, when history is still incomplete, and later ones, where the
        // oldest block must have dropped out.
        for (int b = 0; b < s.flen + 3; ++b) {
            blocks.push_back(randomComplexMatrix(s.ins, s.bins, g));
            mix.mix(blocks.back().get(), &out);
            for (int m = 0; m < s.outs; ++m)
                for (int k = 0; k < s.bins; ++k) {
                    cd ref = 0;
                    // Tap t weights the block from t calls ago; t <= b leaves out blocks before
                    // the first, which count as zero.
                    for (int n = 0; n < s.ins; ++n)
                        for (int t = 0; t < s.flen && t <= b; ++t)
                            ref += val(mix.filter(m, n), t, k) * val(blocks[b - t].get(), n, k);
                    // A product of two values with parts in [-1, 1] has magnitude at most 2, so
                    // the sum is bounded by 2 * ins * flen, which is 16 for the second shape.
                    expectNear(val(&out, m, k), ref, 2.0 * s.ins * s.flen);
                }
        }
    }
}

TEST(BlockMixer, OutputMayBeTheInputBlock)
{
    Rng g(52);
    BlockMixer a(2, 2, 8, 2), b(2, 2, 8, 2);
    for (int m = 0; m < 2; ++m)
        for (int n = 0; n < 2; ++n)
            for (int t = 0; t < 2; ++t)
                for (int k = 0; k < 8; ++k)
                    a.filter(m, n)->data()[t][k] = b.filter(m, n)->data()[t][k] = Complex{uniform(g), uniform(g)};
    for (int i = 0; i < 3; ++i) {
        auto in = randomComplexMatrix(2, 8, g);
        ComplexMatrix out(2, 8);
        // This mixer must run first, because the next call overwrites the input. Later rounds also
        // show that b remembers the input and not the output written over it.
        a.mix(in.get(), &out);
        b.mix(in.get(), in.get());
        expectSame(&out, in.get());
    }
}

TEST(BlockMixerDeathTest, CountsIndexesAndShapesAreAsserted)
{
    // The expected texts are regular expressions, hence the escaped parentheses further down.
    EXPECT_DEATH(BlockMixer(0, 1, 1, 1), "numins > 0");
    EXPECT_DEATH(BlockMixer(1, 1, 1, 0), "flen > 0");
    BlockMixer mix(2, 3, 4, 2);
    EXPECT_DEATH(mix.filter(mix.numOuts(), 0), "m >= 0 && m < numOuts\\(\\)");
    EXPECT_DEATH(mix.filter(0, 2), "n >= 0 && n < numIns\\(\\)");
    // Three outputs need three rows; badOut has two.
    ComplexMatrix in(2, 4), badOut(2, 4);
    EXPECT_DEATH(mix.mix(&in, &badOut), "blockout->numRows\\(\\) == numOuts\\(\\)");
}
