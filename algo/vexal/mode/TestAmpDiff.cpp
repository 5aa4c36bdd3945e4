/*
 * Sums the squared samples of each channel over the blocks, then compares RMS levels pair by pair
 * and prints a verdict for each pair. Microphones are compared with microphones and references
 * with references, never across the groups. report converts the sums to RMS values in place, so it
 * belongs once, after the last process call.
 */
#include "vexal/mode/TestAmpDiff.h"

#include <cmath>
#include <cstdio>

namespace vexal {
namespace mode {

// bad takes its size from energies, which works because energies is declared, and so initialised,
// before it.
TestAmpDiff::TestAmpDiff(const Params* params)
    : params(params), energies(static_cast<size_t>(params->nummics + params->numrefs), 0.0f),
      bad(energies.size(), false)
{
}

int TestAmpDiff::blockSize() const
{
    return testBlockSize(params);
}

void TestAmpDiff::process(float* block, float*)
{
    const int numchs = params->nummics + params->numrefs;
    const int n = blockSize();
    for (int f = 0; f < n; ++f)
        for (int c = 0; c < numchs; ++c)
            energies[static_cast<size_t>(c)] += block[f * numchs + c] * block[f * numchs + c];
    markNonFiniteChannels(block, n, numchs, &bad);
    ++numBlocks;
}

void TestAmpDiff::report()
{
    const Params& p = *params;
    // Counts samples per channel: 4 blocks of 256 give 1024, and an energy sum of 10.24 then
    // becomes sqrt(0.01) = 0.1.
    const float samples = static_cast<float>(blockSize() * numBlocks);
    for (float& e : energies)
        e = numBlocks > 0 ? static_cast<float>(std::sqrt(static_cast<double>(e / samples))) : 0.0f;
    std::printf("Amplitude Difference Test\n");
    std::printf("test_max_amp_diff_rate = %f\n", static_cast<double>(p.test_max_amp_diff_rate));
    std::printf("\n");
    std::printf("Channel\t\tAmp Diff Rate\t\tResult\n");
    auto rows = [&](const char* label, int first, int count) {
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j) {
                const float a = energies[static_cast<size_t>(first + i)];
                const float b = energies[static_cast<size_t>(first + j)];
                // The difference is relative to the lower-numbered channel, so order matters:
                // levels 0.10 and 0.08 give 0.2, while 0.08 and 0.10 give 0.25. Two silent
                // channels keep rate 0.
                float rate = 0.0f;
                if (a >= 1e-6f)
                    rate = static_cast<float>(std::fabs(static_cast<double>(a) - b) / a);
                else if (b >= 1e-6f)
                    rate = 1.0f;  // a silent first channel against a live second one
                // Fails a pair when no block was processed or either channel was marked bad. The
                // negated comparison also fails a NaN rate.
                const bool failed = numBlocks == 0 || bad[static_cast<size_t>(first + i)] ||
                                    bad[static_cast<size_t>(first + j)] || !(rate <= p.test_max_amp_diff_rate);
                std::printf("%s %d,%d\t\t%f\t\t%s\n", label, i, j, static_cast<double>(rate), verdict(failed));
            }
    };
    rows("MIC", 0, p.nummics);
    rows("REF", p.nummics, p.numrefs);
}

void TestAmpDiff::markNonFinite(int channel)
{
    if (channel >= 0 && channel < static_cast<int>(bad.size()))
        bad[static_cast<size_t>(channel)] = true;
}

}  // namespace mode
}  // namespace vexal
