/*
 * Examines the differences between neighbouring samples and counts, per channel, the blocks where
 * one stands far outside that block's own spread. The last sample of a block is kept per channel
 * so that a jump across the block boundary is seen too; blocks must therefore arrive in order.
 * report divides the counts by the number of blocks and compares the rate with the limit.
 */
#include "vexal/mode/TestDiscontinuity.h"

#include <cmath>
#include <cstdio>

namespace vexal {
namespace mode {

TestDiscontinuity::TestDiscontinuity(const Params* params)
    : params(params), lastSamples(static_cast<size_t>(params->nummics + params->numrefs), 0.0f),
      diffs(static_cast<size_t>(testBlockSize(params)), 0.0f), counts(lastSamples.size(), 0),
      bad(lastSamples.size(), false)
{
}

int TestDiscontinuity::blockSize() const
{
    return testBlockSize(params);
}

bool TestDiscontinuity::hasDiscontinuity(const float* block, int c)
{
    const int numchs = params->nummics + params->numrefs;
    const int n = blockSize();
    float* d = diffs.data();
    // The previous block's last sample must be used before it is replaced. For the first block it
    // is 0. diffs is scratch space refilled for each channel.
    d[0] = block[c] - lastSamples[static_cast<size_t>(c)];
    lastSamples[static_cast<size_t>(c)] = block[(n - 1) * numchs + c];
    for (int k = 1; k < n; ++k)
        d[k] = block[k * numchs + c] - block[(k - 1) * numchs + c];
    double mean = 0;
    for (int k = 0; k < n; ++k)
        mean += d[k];
    mean /= n;
    double var = 0;
    for (int k = 0; k < n; ++k)
        var += (d[k] - mean) * (d[k] - mean);
    // The limit adapts to the block: with 256 differences, one of 1 and the rest 0, the deviation
    // is about 0.062, so level 10 gives a limit near 0.62 and the 1 is reported. In pure silence
    // the limit is 0, and the strict comparison reports nothing.
    const double limit = std::sqrt(var / n) * params->test_discontinuity_level;
    for (int k = 0; k < n; ++k)
        if (std::fabs(d[k]) > limit)
            return true;
    return false;
}

void TestDiscontinuity::process(float* block, float*)
{
    const int numchs = params->nummics + params->numrefs;
    // The call must be made for every channel and block, since it also stores the last sample for
    // the next one.
    for (int c = 0; c < numchs; ++c)
        if (hasDiscontinuity(block, c))
            ++counts[static_cast<size_t>(c)];
    // A NaN sample makes the limit NaN and the comparisons false, so such channels need this
    // separate mark to fail.
    markNonFiniteChannels(block, blockSize(), numchs, &bad);
    ++numBlocks;
}

void TestDiscontinuity::report()
{
    const Params& p = *params;
    std::printf("Discontinuity Test\n");
    std::printf("test_discontinuity_level = %f\n", static_cast<double>(p.test_discontinuity_level));
    std::printf("test_max_discontinuity_rate = %f\n", static_cast<double>(p.test_max_discontinuity_rate));
    std::printf("\n");
    std::printf("Channel\t\tDiscontinuity Rate\tResult\n");
    for (int c = 0; c < p.nummics + p.numrefs; ++c) {
        const float rate =
            numBlocks > 0 ? static_cast<float>(counts[static_cast<size_t>(c)]) / static_cast<float>(numBlocks) : 0.0f;
        // A rate equal to the maximum still passes; a run without blocks fails.
        const bool failed = numBlocks == 0 || bad[static_cast<size_t>(c)] || rate > p.test_max_discontinuity_rate;
        const bool mic = c < p.nummics;
        std::printf("%s %d\t\t%f\t\t%s\n", mic ? "MIC" : "REF", mic ? c : c - p.nummics, static_cast<double>(rate),
                    verdict(failed));
    }
}

void TestDiscontinuity::markNonFinite(int channel)
{
    if (channel >= 0 && channel < static_cast<int>(bad.size()))
        bad[static_cast<size_t>(channel)] = true;
}

}  // namespace mode
}  // namespace vexal
