#pragma once

// Late-reverberation stage of the fixed-point noise suppressor: the power of a
// bin five frames earlier, decayed exponentially, is taken as its late
// reverberation and turned into a smoothed Q15 spectral-subtraction gain.

#include <cstdint>

namespace vexal {
namespace agc {

struct LateReverbState {
    int32_t phase;
    int32_t binCount;
    int32_t frameCount;
    int16_t frameLength;
    int16_t historyLength;
    int16_t decayRate;
    int32_t frameDecay;
    int16_t decayScale;
    int16_t timeSmoothing;
    int16_t gainFloor;
    int16_t kernelHalfWidth;
    int16_t* kernel;
    int32_t* currentPower;
    int32_t* decayedPower;
    int32_t* warmupPower;
    int32_t* oldestPower;
    int32_t* lateReverb;
    int32_t* previousPower;
    int32_t* currentPowerCopy;
    int32_t* history;
    int32_t* writePosition;
    int16_t* gain;
    int16_t* smoothedGain;
    int16_t* previousGain;
    int16_t* historyQ;
    int16_t lastQ;
};

// Sets the fields and allocates the buffers zero-filled (releasing those of an
// earlier init first); 1 on success, 0 when memory cannot be had.
int LateReverb_Init(LateReverbState* state, int binCount, int sampleRate);
void LateReverb_Process(const uint16_t* magnitudes, LateReverbState* state, int q);
void LateReverb_SmoothBins(const int16_t* in, int16_t* out, const int16_t* kernel, int binCount, int kernelLength);
// Releases the buffers; safe on a zeroed or already freed state.
void LateReverb_Free(LateReverbState* state);

// Per-frame and four-frame decay factors (Q6) used by the stage.
int32_t LateReverb_FrameFactor(const LateReverbState* state);
int32_t LateReverb_FourFrameFactor(const LateReverbState* state);

}  // namespace agc
}  // namespace vexal
