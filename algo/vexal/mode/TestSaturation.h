#pragma once

#include "vexal/mode/TestItem.h"

namespace vexal {
namespace mode {

// Item 100: the share of samples of each channel above the saturation level.
class TestSaturation : public TestItem {
public:
    explicit TestSaturation(const Params* params);
    int blockSize() const override;
    void process(float* block, float* out) override;
    void report() override;
    void markNonFinite(int channel) override;

private:
    const Params* params;
    std::vector<int> counts;
    std::vector<bool> bad;
    int numBlocks = 0;
};

}  // namespace mode
}  // namespace vexal
