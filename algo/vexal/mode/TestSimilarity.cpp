/*
 * Compares the waveforms of channels pair by pair and fails pairs that are too much alike.
 * process() adds one similarity value per block and pair, and report() judges the mean of these
 * values. Mics are paired with mics and references with references, never across. The similarity
 * function is also used on dB curves by the frequency response item.
 */
#include "vexal/mode/TestSimilarity.h"

#include <cmath>
#include <cstdio>

namespace vexal {
namespace mode {

float similarity(const float* a, const float* b, int n, bool singleRoots)
{
    float saa = 0, sbb = 0, sab = 0;
    for (int t = 0; t < n; ++t) {
        saa += a[t] * a[t];
        sbb += b[t] * b[t];
        sab += a[t] * b[t];
    }
    const float den = singleRoots ? std::sqrt(saa) * std::sqrt(sbb)
                                  : static_cast<float>(std::sqrt(static_cast<double>(saa)) *
                                                       std::sqrt(static_cast<double>(sbb)));
    // Avoids dividing by nearly zero. Silence therefore counts as identical, which pushes a silent
    // pair towards failure in this test.
    if (den < 1e-6f)
        return 1.0f;
    // The sign is dropped, so an inverted copy also gives 1. For a = (3, 4) and b = (4, 3) the
    // sums are 25, 25 and 24, giving 24 / 25 = 0.96.
    return std::fabs(sab / den);
}

TestSimilarity::TestSimilarity(const Params* params)
    : params(params), bufferA(static_cast<size_t>(testBlockSize(params))), bufferB(bufferA.size()),
      micPairSums(static_cast<size_t>(params->nummics * (params->nummics - 1) / 2), 0.0f),
      refPairSums(static_cast<size_t>(params->numrefs * (params->numrefs - 1) / 2), 0.0f),
      bad(static_cast<size_t>(params->nummics + params->numrefs), false)
{
}

int TestSimilarity::blockSize() const
{
    return testBlockSize(params);
}

void TestSimilarity::process(float* block, float*)
{
    const int numchs = params->nummics + params->numrefs;
    const int n = blockSize();
    // Copies the two channels out of the interleaved block into shared scratch buffers. k numbers
    // the pairs as report() does; a group of fewer than two channels has none.
    auto pairs = [&](int first, int count, std::vector<float>* sums) {
        size_t k = 0;
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j, ++k) {
                for (int f = 0; f < n; ++f) {
                    bufferA[static_cast<size_t>(f)] = block[f * numchs + first + i];
                    bufferB[static_cast<size_t>(f)] = block[f * numchs + first + j];
                }
                (*sums)[k] += similarity(bufferA.data(), bufferB.data(), n);
            }
    };
    pairs(0, params->nummics, &micPairSums);
    pairs(params->nummics, params->numrefs, &refPairSums);
    markNonFiniteChannels(block, n, numchs, &bad);
    ++numBlocks;
}

void TestSimilarity::report()
{
    const Params& p = *params;
    std::printf("Similarity Test\n");
    std::printf("test_max_similarity = %f\n", static_cast<double>(p.test_max_similarity));
    std::printf("\n");
    std::printf("Channel\t\tSimilarity\t\tResult\n");
    auto rows = [&](const char* label, int first, int count, const std::vector<float>& sums) {
        size_t k = 0;
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j, ++k) {
                // Each block weighs the same, however loud: five silent blocks at 1 and five at
                // 0.4 give a mean of 0.7.
                const float mean = numBlocks > 0 ? sums[k] / static_cast<float>(numBlocks) : 0.0f;
                // The flags are indexed by absolute channel, hence the offset first, while the
                // printed numbers start at 0 in each group. A NaN mean fails through the negated
                // comparison.
                const bool failed = numBlocks == 0 || bad[static_cast<size_t>(first + i)] ||
                                    bad[static_cast<size_t>(first + j)] || !(mean <= p.test_max_similarity);
                std::printf("%s %d,%d\t\t%f\t\t%s\n", label, i, j, static_cast<double>(mean), verdict(failed));
            }
    };
    rows("MIC", 0, p.nummics, micPairSums);
    rows("REF", p.nummics, p.numrefs, refPairSums);
}

void TestSimilarity::markNonFinite(int channel)
{
    if (channel >= 0 && channel < static_cast<int>(bad.size()))
        bad[static_cast<size_t>(channel)] = true;
}

}  // namespace mode
}  // namespace vexal
