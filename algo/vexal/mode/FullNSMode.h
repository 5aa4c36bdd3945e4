#pragma once

#include "vexal/mode/StagedMode.h"

namespace vexal {
struct Params;
class Vector;
namespace mode {

// The general chain with residual-echo and noise suppression moved ahead of the
// adaptive beamformer, onto every pre-beamformer output.
class FullNSMode : public StagedMode {
public:
    // params is the engine's record and must outlive the mode; pilots may be null.
    // fixedWindow selects window type 1 (0.01 s) or 4 (0.02 s) for the filter banks.
    FullNSMode(Params* params, Vector* pilots, bool fixedWindow);

    void process(float* block, float* out) override;
};

}  // namespace mode
}  // namespace vexal
