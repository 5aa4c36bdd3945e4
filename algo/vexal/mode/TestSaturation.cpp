/*
 * Counts, per channel, the samples whose magnitude exceeds a limit, and reports them as a share of
 * all samples seen. process() only counts and flags; report() does the division and gives the
 * verdicts, for mics and references alike.
 */
#include "vexal/mode/TestSaturation.h"

#include <cmath>
#include <cstdio>

namespace vexal {
namespace mode {

TestSaturation::TestSaturation(const Params* params)
    : params(params), counts(static_cast<size_t>(params->nummics + params->numrefs), 0),
      bad(counts.size(), false)
{
}

int TestSaturation::blockSize() const
{
    return testBlockSize(params);
}

void TestSaturation::process(float* block, float*)
{
    const int numchs = params->nummics + params->numrefs;
    const int frames = blockSize();
    // A sample exactly at the level is not counted. NaN never compares greater, so it escapes the
    // count and fails its channel through the flags set below.
    const double level = params->test_saturation_level;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < numchs; ++c)
            if (std::fabs(static_cast<double>(block[f * numchs + c])) > level)
                ++counts[static_cast<size_t>(c)];
    markNonFiniteChannels(block, frames, numchs, &bad);
    ++numBlocks;
}

void TestSaturation::report()
{
    const Params& p = *params;
    std::printf("Saturation Test\n");
    std::printf("test_saturation_level = %f\n", static_cast<double>(p.test_saturation_level));
    std::printf("test_max_saturation_rate = %f\n", static_cast<double>(p.test_max_saturation_rate));
    std::printf("\n");
    std::printf("Channel\t\tSaturation Rate\t\tResult\n");
    // Samples per channel, not over all channels: 100 blocks of 160 frames make 16000, so 8
    // counted samples give a rate of 0.0005.
    const float samples = static_cast<float>(blockSize() * numBlocks);
    for (int c = 0; c < p.nummics + p.numrefs; ++c) {
        // Nothing measured is no pass.
        const float rate = numBlocks > 0 ? static_cast<float>(counts[static_cast<size_t>(c)]) / samples : 0.0f;
        const bool failed = numBlocks == 0 || bad[static_cast<size_t>(c)] || rate > p.test_max_saturation_rate;
        const bool mic = c < p.nummics;
        // References are numbered from 0 again: with 4 mics, channel 5 prints as REF 1.
        std::printf("%s %d\t\t%f\t\t%s\n", mic ? "MIC" : "REF", mic ? c : c - p.nummics, static_cast<double>(rate),
                    verdict(failed));
    }
}

void TestSaturation::markNonFinite(int channel)
{
    if (channel >= 0 && channel < static_cast<int>(bad.size()))
        bad[static_cast<size_t>(channel)] = true;
}

}  // namespace mode
}  // namespace vexal
