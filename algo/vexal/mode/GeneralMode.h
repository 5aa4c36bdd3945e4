#pragma once

#include "vexal/mode/StagedMode.h"

namespace vexal {
struct Params;
class Vector;
namespace mode {

// The default chain: decimation, high-pass, delay alignment, analysis, fixed
// pre-beamformer, echo cancellation, dereverberation, VAD, beamforming,
// localisation, suppression, post-filter, synthesis and gain control.
class GeneralMode : public StagedMode {
public:
    // params is the engine's record and must outlive the mode; pilots may be null.
    GeneralMode(Params* params, Vector* pilots);

    void process(float* block, float* out) override;
};

}  // namespace mode
}  // namespace vexal
