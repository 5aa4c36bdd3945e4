#pragma once

namespace vexal {
struct Params;
}

namespace vexal {
namespace vad {

class CHMM;

// The configured overrides of a two-state model (vad_minsnr, vad_noise_minvar,
// vad_target_minvar, each only when not 0), then its starting Gaussians
// (50, 10) and (60, 20).
void applyLevelModelSettings(CHMM* hmm, const Params* params);

// How many blocks late a detector's decision is: 5 at 160 bins, 2 at 320, else 1.
int decisionDelay(int numbins);

}  // namespace vad
}  // namespace vexal
