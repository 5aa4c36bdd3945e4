#pragma once

#include "vexal/mode/TestItem.h"

namespace vexal {
namespace mode {

// Item 101: the share of blocks in which a channel jumps by more than
// test_discontinuity_level standard deviations of its sample differences.
class TestDiscontinuity : public TestItem {
public:
    explicit TestDiscontinuity(const Params* params);
    int blockSize() const override;
    void process(float* block, float* out) override;
    void report() override;
    void markNonFinite(int channel) override;

private:
    bool hasDiscontinuity(const float* block, int c);

    const Params* params;
    std::vector<float> lastSamples;
    std::vector<float> diffs;
    std::vector<int> counts;
    std::vector<bool> bad;
    int numBlocks = 0;
};

}  // namespace mode
}  // namespace vexal
