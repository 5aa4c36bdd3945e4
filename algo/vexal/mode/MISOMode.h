#pragma once

#include "vexal/mode/StagedMode.h"

namespace vexal {
struct Params;
class Vector;
namespace mode {

// Many microphones, one enhanced output, no pre-beamformer; a second output
// channel carries the block's speech probability.
class MISOMode : public StagedMode {
public:
    // The mode keeps its own copy of params; pilots may be null.
    MISOMode(Params* params, Vector* pilots);

    int numOuts() const override;
    void process(float* block, float* out) override;
    float doa(int n) override;

private:
    // As configured; every stage works on one.
    int numouts;
};

}  // namespace mode
}  // namespace vexal
