#pragma once

#include "vexal/mode/TestItem.h"

namespace vexal {
namespace mode {

// Item 103: pairs of channels whose RMS levels differ by more than a share of
// the first channel's level.
class TestAmpDiff : public TestItem {
public:
    explicit TestAmpDiff(const Params* params);
    int blockSize() const override;
    void process(float* block, float* out) override;
    void report() override;
    void markNonFinite(int channel) override;

private:
    const Params* params;
    std::vector<float> energies;
    std::vector<bool> bad;
    int numBlocks = 0;
};

}  // namespace mode
}  // namespace vexal
