#pragma once

#include "vexal/mode/TestItem.h"

namespace vexal {
namespace mode {

// |correlation coefficient| of a and b without mean removal; 1 when either is
// (nearly) silent. singleRoots takes the roots and their product in single
// precision (the frequency-response item), else in double.
float similarity(const float* a, const float* b, int n, bool singleRoots = false);

// Item 102: pairs of channels whose waveforms are nearly the same.
class TestSimilarity : public TestItem {
public:
    explicit TestSimilarity(const Params* params);
    int blockSize() const override;
    void process(float* block, float* out) override;
    void report() override;
    void markNonFinite(int channel) override;

private:
    const Params* params;
    std::vector<float> bufferA, bufferB;
    std::vector<float> micPairSums, refPairSums;
    std::vector<bool> bad;
    int numBlocks = 0;
};

}  // namespace mode
}  // namespace vexal
