#pragma once

// Single-channel noise suppressor in 16/32-bit integer arithmetic on 10 ms
// frames of 16-bit PCM: windowed FFT analysis, quantile noise estimate with a
// parametric start-up model, a three-feature speech probability, a
// decision-directed Wiener gain, energy compensation, overlap-add synthesis,
// a time-domain gain for the upper bands, and an optional late-reverberation
// stage. The delay is frameLen - blockLen samples (96 at 16 kHz).

#include "vexal/agc/LateReverb.h"

#include <cstdint>

namespace vexal {
namespace agc {

struct FixedNsInstance {
    uint32_t sampleRate;
    const int16_t* analysisWindow;
    int16_t inputHistory[256];
    int16_t outputOverlap[256];
    uint16_t binGain[129];
    uint16_t overdrive;
    uint16_t gainFloor;
    const int16_t* compensationTable;
    int16_t quantileLog[3 * 129];
    int16_t quantileDensity[3 * 129];
    int16_t quantileCounter[3];
    int16_t quantileLevel[129];
    int16_t frameLen;
    int32_t halfFrameLen;
    int32_t binCount;
    int32_t policy;
    int32_t fftStages;
    int32_t initialized;
    int32_t compensate;
    int32_t lrtThresholdMax, lrtThresholdMin;
    int32_t logLrtAvg[129];
    int32_t lrtFeature, lrtThreshold;
    int16_t lrtWeight;
    uint32_t diffFeature, diffThreshold;
    int16_t diffWeight;
    uint32_t flatFeature, flatThreshold;
    int16_t flatWeight;
    int32_t pauseMagn[129];
    uint32_t frameMagnEnergy;
    uint32_t frameMagnSum;
    uint32_t diffEnergyAccum, avgMagnEnergy, avgMagnEnergyAccum;
    uint32_t whiteLevel;
    uint32_t startupMagn[129];
    int32_t pinkNumerator, pinkExponent;
    int32_t minNormShift;
    int32_t silentFrame;
    uint32_t lastNoise[129];
    uint16_t lastMagn[129];
    int16_t priorNoiseProb;
    int32_t frameIndex;
    int32_t thresholdPeriod, thresholdCounter;
    int16_t lrtHistogram[1000], flatHistogram[1000], diffHistogram[1000];
    int16_t highBandHistory[2][256];
    int32_t noiseQ, lastNoiseQ, lastMagnQ;
    int32_t blockLen;
    int16_t spectrumRe[256], spectrumIm[256];
    int32_t inputEnergy;
    int32_t inputEnergyShift;
    int32_t normShift;
    LateReverbState dereverb;
    int32_t dereverbOn;
};

// Allocates a zeroed instance (not initialised); 0, or -1 when memory is exhausted.
int FixedNs_Create(FixedNsInstance** instance);
// Releases the late-reverberation buffers and the instance; null is allowed.
int FixedNs_Free(FixedNsInstance* instance);
// 8000, 16000, 32000 or 48000 Hz; -1 otherwise or for a null instance. Also -1
// when the late-reverberation buffers cannot be had (the instance stays unusable).
int FixedNs_Init(FixedNsInstance* instance, uint32_t sampleRate);
// Policy 0..3 (mild to aggressive); -1 otherwise.
int FixedNs_SetPolicy(FixedNsInstance* instance, int policy);
// Late-reverberation stage on (1) or off (0); -1 otherwise.
int FixedNs_SetDereverb(FixedNsInstance* instance, int on);
// One frame of blockLen samples per band (at 48 kHz the upper-band arrays hold
// both bands interleaved). Output arrays may be the input arrays. -1 when not
// initialised, or at 32 and 48 kHz without both upper-band arrays.
int FixedNs_Process(FixedNsInstance* instance, const int16_t* lowIn, const int16_t* highIn, int16_t* lowOut,
                    int16_t* highOut);

// Tables, exposed for tests: the analysis windows (128 and 256 entries), the
// boost table (192 entries for energy ratios 65..256) and the pause tables
// (64 entries, for policies 1..3).
const int16_t* FixedNs_Window(int frameLen);
const int16_t* FixedNs_BoostTable();
const int16_t* FixedNs_PauseTable(int policy);

}  // namespace agc
}  // namespace vexal
