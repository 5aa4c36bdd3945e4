#pragma once

// Estimation core of the fixed-point noise suppressor: from the magnitude
// spectrum of a non-silent frame, the noise estimate, the speech probability
// and the Q14 Wiener gain per bin.

#include "vexal/agc/FixedNs.h"

#include <cstdint>

namespace vexal {
namespace agc {

// Per-frame values shared by the analysis, the estimation and the synthesis.
struct FixedNsFrame {
    uint16_t magn[129];
    uint32_t noise[129];
    uint32_t postLocSnr[129];
    uint32_t priorLocSnr[129];
    uint32_t prevNearSnr[129];
    uint32_t prevNoise[129];
    int16_t nonSpeechProb[129];
    uint16_t startupGain[129];
    int qMagn;
    int qNoise;
    int noiseNorm;  // leading zeros of the largest noise update
};

// Estimator and start-up model to their values after init.
void FixedNsEstimation_Init(FixedNsInstance* inst);
// Start-up accumulation, run by the analysis during the first 50 frames.
void FixedNsEstimation_Startup(FixedNsInstance* inst, const FixedNsFrame* frame, int netNorm, int shiftInit,
                               int shiftMagn);
// Flatness to the Wiener gain in inst->binGain.
void FixedNsEstimation_Estimate(FixedNsInstance* inst, FixedNsFrame* frame);
// lastNoise, lastMagn and their Q-domains for the next frame.
void FixedNsEstimation_EndFrame(FixedNsInstance* inst, const FixedNsFrame* frame);

// Q8 log2 of x (0 for 0).
int32_t FixedNsEstimation_Log2Q8(uint32_t x);

}  // namespace agc
}  // namespace vexal
