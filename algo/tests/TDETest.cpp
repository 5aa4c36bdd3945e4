#include "ConfigTestSupport.h"
#include "TestRecording.h"

#include "vexal/aec/TDE.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using testsupport::errorOf;
using vexal::aec::TDE;

namespace {

constexpr int kBlock = 160;

// Runs whole blocks of an interleaved signal through the estimator, in place.
std::vector<float> runBlocks(TDE* tde, const std::vector<float>& in, int numchs, int numblocks)
{
    std::vector<float> out(in.begin(), in.begin() + static_cast<long>(numblocks) * kBlock * numchs);
    for (int b = 0; b < numblocks; ++b)
        tde->process(&out[static_cast<size_t>(b) * kBlock * numchs], &out[static_cast<size_t>(b) * kBlock * numchs]);
    return out;
}

// Counts frames from `from` on where channel c of out is not channel c of in
// delayed by d frames (zero before the start).
int mismatches(const std::vector<float>& in, const std::vector<float>& out, int numchs, int c, int d, int from)
{
    const int frames = static_cast<int>(out.size()) / numchs;
    int bad = 0;
    for (int n = from; n < frames; ++n) {
        const float want = n - d >= 0 ? in[static_cast<size_t>(n - d) * numchs + c] : 0.0f;
        if (out[static_cast<size_t>(n) * numchs + c] != want)
            ++bad;
    }
    return bad;
}

std::vector<float> seededNoise(int frames, int numchs, uint32_t seed, float level)
{
    testsupport::SeededNoise rng(seed);
    std::vector<float> v(static_cast<size_t>(frames) * numchs);
    for (float& x : v)
        x = static_cast<float>(level * rng.gaussian());
    return v;
}

TEST(TDE, FixedOffsetDelaysOneSideOnly)
{
    struct Case {
        int refoffset;
        int micDelay;
        int refDelay;
    };
    const int nummics = 2, numrefs = 1, numchs = 3;
    const std::vector<float> in = seededNoise(20 * kBlock, numchs, 5, 0.3f);
    for (const Case c : {Case{480, 480, 0}, Case{-480, 0, 480}, Case{1, 1, 0}}) {
        TDE tde(nummics, numrefs, kBlock, 0, c.refoffset);
        const std::vector<float> out = runBlocks(&tde, in, numchs, 20);
        EXPECT_EQ(mismatches(in, out, numchs, 0, c.micDelay, 0), 0) << c.refoffset;
        EXPECT_EQ(mismatches(in, out, numchs, 1, c.micDelay, 0), 0) << c.refoffset;
        EXPECT_EQ(mismatches(in, out, numchs, 2, c.refDelay, 0), 0) << c.refoffset;
    }
}

TEST(TDE, FixedOffsetBeyondHalfTheAnalysisIsClamped)
{
    // maxoffset 300 at 160-sample blocks: a 1024-point analysis, delays up to 512.
    const std::vector<float> in = seededNoise(10 * kBlock, 2, 6, 0.3f);
    TDE tde(1, 1, kBlock, 300, -900);
    EXPECT_EQ(tde.fftSize(), 1024);
    const std::vector<float> out = runBlocks(&tde, in, 2, 10);
    EXPECT_EQ(mismatches(in, out, 2, 1, 512, 0), 0);
    EXPECT_EQ(mismatches(in, out, 2, 0, 0, 0), 0);
}

TEST(TDE, AnalysisSizesFollowTheLargestOffset)
{
    struct Case {
        int blocksize, maxoffset;
        int fftsize, hop;
    };
    const Case cases[] = {
        {160, 0, 65536, 32640}, {480, -5, 65536, 32640}, {160, 1200, 4096, 1920},
        {160, 1024, 2048, 960}, {160, 257, 1024, 480},   {640, 100, 2048, 640 * 1},
    };
    for (const Case& c : cases) {
        if (c.hop / c.blocksize < 3) {
            TDE fixed(1, 1, c.blocksize, c.maxoffset, 10);
            EXPECT_EQ(fixed.fftSize(), c.fftsize);
            EXPECT_EQ(fixed.hopSize(), c.hop);
            continue;
        }
        TDE tde(1, 1, c.blocksize, c.maxoffset, 0);
        EXPECT_EQ(tde.fftSize(), c.fftsize) << c.blocksize << " " << c.maxoffset;
        EXPECT_EQ(tde.hopSize(), c.hop) << c.blocksize << " " << c.maxoffset;
    }
}

TEST(TDE, BandsCoverEveryBinOnceAndSkipTheHopEnds)
{
    struct Case {
        int numbins, blocksPerHop;
    };
    for (const Case c : {Case{32769, 204}, Case{2049, 12}, Case{513, 3}, Case{1025, 6}, Case{5, 4}}) {
        std::vector<int> bands(static_cast<size_t>(c.blocksPerHop), -1);
        TDE::bandSizes(c.numbins, c.blocksPerHop, bands.data());
        EXPECT_EQ(std::accumulate(bands.begin(), bands.end(), 0), c.numbins) << c.numbins;
        EXPECT_EQ(bands.front(), 0);
        EXPECT_EQ(bands.back(), 0);
        const int base = c.numbins / (c.blocksPerHop - 2);
        for (int i = 1; i < c.blocksPerHop - 1; ++i) {
            EXPECT_GE(bands[i], base) << i;
            EXPECT_LE(bands[i], base + 2) << i;
        }
    }
    std::vector<int> bands(204);
    TDE::bandSizes(32769, 204, bands.data());
    EXPECT_EQ(bands[1], 162);
}

TEST(TDE, SettingsThatCannotWorkAreRefused)
{
    // 256 samples at 160-sample blocks leave one block per hop.
    EXPECT_EQ(errorOf([] { TDE tde(2, 1, 160, 256, 0); }),
              "vexal, TDE: Max offset too small for the block size: 256, 160");
    EXPECT_EQ(errorOf([] { TDE tde(2, 1, 640, 100, 0); }),
              "vexal, TDE: Max offset too small for the block size: 100, 640");
    EXPECT_EQ(errorOf([] { TDE tde(2, 1, 160, 257, 0); }), "");
    EXPECT_EQ(errorOf([] { TDE tde(2, 0, 160, 0, 0); }), "vexal, TDE: Microphones and references required: 2, 0");
    EXPECT_EQ(errorOf([] { TDE tde(2, 0, 160, 0, 480); }), "vexal, TDE: Microphones and references required: 2, 0");
}

TEST(TDE, SilentReferencesLeaveTheSignalAlone)
{
    const int numchs = 3;
    std::vector<float> in = seededNoise(40 * kBlock, numchs, 7, 0.5f);
    for (size_t n = 0; n < in.size(); n += numchs)
        in[n + 2] = 0.0f;
    TDE tde(2, 1, kBlock, 1200, 0);
    const std::vector<float> out = runBlocks(&tde, in, numchs, 40);
    EXPECT_EQ(out, in);
    EXPECT_EQ(tde.offset(), 0.0f);
}

// The references lead their echo by the estimated delay less 20 samples.
TEST(TDE, EstimatedOffsetRealignsADelayedReference)
{
    struct Case {
        int maxoffset;
        double echoDelay;  // samples
        int expectedLag;
    };
    const Case cases[] = {
        {1200, 37.0, -37},
        {1200, 1000.3, -1000},
        {1200, 611.6, -612},
        {0, 1000.0, -1000},
    };
    for (const Case& c : cases) {
        testsupport::RecordingSetup setup;
        setup.mics = {{0.0f, 0.0f, 0.0f}, {0.02f, 0.0f, 0.0f}};
        setup.sourceLevel = 0.05f;
        setup.numrefs = 1;
        setup.refLevel = 0.3f;
        setup.echoPath = {{c.echoDelay / 16000.0, 0.8f}};
        setup.noiseLevel = 0.01f;
        TDE tde(2, 1, kBlock, c.maxoffset, 0);
        const int blocksPerHop = tde.hopSize() / kBlock;
        // The first estimate is made at the first block of the third hop; it
        // needs a mean smoothed cross-power of 1, which a short analysis reaches
        // only after a few more hops.
        const int hops = c.maxoffset > 0 ? 5 : 2;
        const int numblocks = hops * blocksPerHop + 3;
        setup.seconds = numblocks * kBlock / 16000.0;
        const testsupport::Recording rec = testsupport::makeRecording(setup);
        const std::vector<float> out = runBlocks(&tde, rec.samples, 3, numblocks);
        EXPECT_EQ(tde.offset(), static_cast<float>(c.expectedLag)) << c.echoDelay;
        // A longer delay starts with as many zero frames.
        const int d = -c.expectedLag - 20;
        EXPECT_EQ(mismatches(rec.samples, out, 3, 2, d, hops * blocksPerHop * kBlock + d), 0) << c.echoDelay;
        EXPECT_EQ(mismatches(rec.samples, out, 3, 0, 0, 0), 0) << c.echoDelay;
    }
}

TEST(TDE, MicrophonesLeadingTheReferencesAreDelayedInstead)
{
    const int frames = 30 * kBlock;
    const std::vector<float> s = seededNoise(frames + 300, 1, 9, 0.4f);
    std::vector<float> in(static_cast<size_t>(frames) * 2);
    for (int n = 0; n < frames; ++n) {
        in[2 * n] = s[n + 300];       // the microphone hears it first
        in[2 * n + 1] = s[n];
    }
    TDE tde(1, 1, kBlock, 1200, 0);
    const std::vector<float> out = runBlocks(&tde, in, 2, 30);
    EXPECT_EQ(tde.offset(), 300.0f);
    // Estimated at block 24 (third hop), in force from the next block, which
    // starts with 320 zero frames.
    EXPECT_EQ(mismatches(in, out, 2, 0, 320, 25 * kBlock + 320), 0);
    EXPECT_EQ(mismatches(in, out, 2, 1, 0, 0), 0);
    EXPECT_GT(mismatches(in, out, 2, 0, 320, 24 * kBlock + 320), 0);
}

TEST(TDE, LagOfHalfTheAnalysisStaysPositiveAndIsClamped)
{
    // 2048-point analysis: a lag of exactly 1024 is kept positive, and with the
    // margin the microphones' delay is clamped to 1024.
    const int frames = 40 * kBlock;
    const std::vector<float> s = seededNoise(frames + 1024, 1, 11, 0.4f);
    std::vector<float> in(static_cast<size_t>(frames) * 2);
    for (int n = 0; n < frames; ++n) {
        in[2 * n] = s[n + 1024];
        in[2 * n + 1] = s[n];
    }
    TDE tde(1, 1, kBlock, 1024, 0);
    ASSERT_EQ(tde.fftSize(), 2048);
    const std::vector<float> out = runBlocks(&tde, in, 2, 40);
    EXPECT_EQ(tde.offset(), 1024.0f);
    // Half-overlapping frames need one more hop to reach the level: estimated
    // at block 18, in force from block 19.
    EXPECT_EQ(mismatches(in, out, 2, 0, 1024, 19 * kBlock + 1024), 0);
    EXPECT_GT(mismatches(in, out, 2, 0, 1024, 18 * kBlock + 1024), 0);
}

}  // namespace
