#pragma once

#include "vexal/mode/TestItem.h"

namespace vexal {
namespace aec {
class TDE;
}
namespace mode {

class HPF;

// Items 0, 1 and 2: the high-passed (and optionally aligned) block copied to
// the output: all channels, the mics, or the references.
class TestBypass : public TestItem {
public:
    TestBypass(const Params* params, int kind);
    ~TestBypass() override;
    TestBypass(const TestBypass&) = delete;
    TestBypass& operator=(const TestBypass&) = delete;
    int blockSize() const override;
    void process(float* block, float* out) override;
    void report() override;

private:
    const Params* params;
    int kind;
    HPF* hpf = nullptr;
    aec::TDE* tde = nullptr;
};

}  // namespace mode
}  // namespace vexal
