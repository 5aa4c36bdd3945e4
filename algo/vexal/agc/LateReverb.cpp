/*
 * Estimates how much of each bin's power is left over from earlier frames and turns that into a
 * smoothed Q15 gain. LateReverb_Init must succeed before LateReverb_Process, which then runs once
 * per frame on the magnitudes and their Q-domain q. Decayed powers pass through a four-slot
 * history that also records the q of each slot, because q may change between frames. The result is
 * left in smoothedGain; the spectrum itself is not modified here.
 */
#include "vexal/agc/LateReverb.h"

#include "vexal/agc/FixedMath.h"

#include <cstdlib>
#include <cstring>

namespace vexal {
namespace agc {

namespace {

const int16_t kKernel[9] = {626, 2264, 4289, 5928, 6553, 5928, 4289, 2264, 626};

template <typename T>
bool allocate(T** p, int count)
{
    *p = static_cast<T*>(std::calloc(static_cast<size_t>(count), sizeof(T)));
    return *p != nullptr;
}

int32_t decayExponential(const LateReverbState* s, int frames)
{
    // At 16000 Hz one frame gives 9 * -2 * 160 >> 4 = -180 and four frames give -720, so the
    // narrowing to 16 bits loses nothing.
    const int32_t x = (s->decayRate * -2 * s->frameLength * frames) >> 4;
    return fixedExp(static_cast<int16_t>(x));
}

}  // namespace

int32_t LateReverb_FrameFactor(const LateReverbState* state)
{
    return (static_cast<int32_t>(state->decayScale) * state->frameDecay) >> 10;
}

int32_t LateReverb_FourFrameFactor(const LateReverbState* state)
{
    return decayExponential(state, 4) >> 10;
}

int LateReverb_Init(LateReverbState* state, int binCount, int sampleRate)
{
    // Frees whatever the pointers hold, so the state must be zeroed or come from an earlier init.
    // The null pointers left behind keep LateReverb_Free valid if an allocation below fails.
    LateReverb_Free(state);
    state->phase = 2;
    state->binCount = binCount;
    state->frameCount = 0;
    state->frameLength = static_cast<int16_t>(sampleRate == 8000 ? 80 : 160);
    state->historyLength = 5;
    state->decayRate = static_cast<int16_t>(sampleRate == 8000 ? 19 : 9);
    // Reads frameLength and decayRate, so it has to follow them.
    state->frameDecay = decayExponential(state, 1);
    state->decayScale = 1;
    state->timeSmoothing = 16384;
    state->gainFloor = 3277;
    state->kernelHalfWidth = 4;
    state->lastQ = 0;
    bool ok = allocate(&state->kernel, 9);
    ok = ok && allocate(&state->currentPower, binCount);
    ok = ok && allocate(&state->decayedPower, binCount);
    ok = ok && allocate(&state->warmupPower, binCount);
    ok = ok && allocate(&state->oldestPower, binCount);
    ok = ok && allocate(&state->lateReverb, binCount);
    ok = ok && allocate(&state->previousPower, binCount);
    ok = ok && allocate(&state->currentPowerCopy, binCount);
    ok = ok && allocate(&state->history, 4 * binCount);
    ok = ok && allocate(&state->gain, binCount);
    ok = ok && allocate(&state->smoothedGain, binCount);
    ok = ok && allocate(&state->previousGain, binCount);
    ok = ok && allocate(&state->historyQ, 4);
    if (!ok)
        return 0;
    std::memcpy(state->kernel, kKernel, sizeof(kKernel));
    // Starting at unity makes the recursive gain come down from pass-through instead of rising
    // from silence.
    for (int i = 0; i < binCount; ++i)
        state->previousGain[i] = 32767;
    state->writePosition = state->history;
    return 1;
}

void LateReverb_Free(LateReverbState* state)
{
    if (!state)
        return;
    int16_t** shorts[] = {&state->kernel, &state->gain, &state->smoothedGain, &state->previousGain,
                          &state->historyQ};
    int32_t** longs[] = {&state->currentPower, &state->decayedPower, &state->warmupPower, &state->oldestPower,
                         &state->lateReverb,   &state->previousPower, &state->currentPowerCopy, &state->history};
    for (int16_t** p : shorts) {
        std::free(*p);
        *p = nullptr;
    }
    for (int32_t** p : longs) {
        std::free(*p);
        *p = nullptr;
    }
    // Points into history, so it is cleared but not freed.
    state->writePosition = nullptr;
}

// Later bins still read in after out has been written, so the two buffers must not overlap.
void LateReverb_SmoothBins(const int16_t* in, int16_t* out, const int16_t* kernel, int binCount, int kernelLength)
{
    const int half = kernelLength / 2;
    for (int i = 0; i < binCount; ++i) {
        int64_t acc = 0;
        int64_t taps = 0;
        for (int j = 0; j < kernelLength; ++j) {
            const int b = i - half + j;
            if (b < 0 || b >= binCount)
                continue;
            acc += (static_cast<int32_t>(kernel[j]) * in[b]) >> 15;
            taps += kernel[j];
        }
        // The kernel in use sums to 32767, about one in Q15, so a full window needs no scaling.
        // Near the edges taps fall away and the sum is divided by the remaining weight, 19660 at
        // bin 0.
        if (i >= half && i < binCount - half)
            out[i] = sat16(acc);
        else
            out[i] = taps > 0 ? sat16(acc * 32768 / taps) : 0;
    }
}

void LateReverb_Process(const uint16_t* m, LateReverbState* s, int q)
{
    const int bins = s->binCount;
    const int64_t f1 = LateReverb_FrameFactor(s);
    const int64_t f4 = LateReverb_FourFrameFactor(s);
    // Squares of magnitudes above 46340 exceed a signed 32-bit value and are clipped.
    for (int i = 0; i < bins; ++i)
        s->currentPower[i] = sat32(static_cast<int64_t>(m[i]) * m[i]);
    // The first frame has no past and seeds the power buffers with itself. Late and current power
    // are then equal, which selects the gain floor below.
    if (s->phase == 2) {
        s->phase = 1;
        s->frameCount = 1;
        for (int i = 0; i < bins; ++i) {
            const int32_t p = s->currentPower[i];
            s->decayedPower[i] = p;
            s->lateReverb[i] = p;
            s->currentPowerCopy[i] = p;
            s->previousPower[i] = p;
            s->warmupPower[i] = p;
            s->oldestPower[i] = p;
        }
    } else {
        s->frameCount += 1;
        // A magnitude in Q q has its power in Q 2q, hence the factor of two: q going from 3 to 4
        // moves powers by two bits.
        const int rescale = 2 * (q - s->lastQ);
        for (int i = 0; i < bins; ++i) {
            s->currentPowerCopy[i] = s->currentPower[i];
            s->decayedPower[i] = sat32(shiftBy((f1 * s->previousPower[i]) >> 6, rescale));
            s->previousPower[i] = s->currentPower[i];
        }
        // From the sixth frame on, slot 0 was written four frames ago and holds the power of the
        // frame before that, already decayed once. The four-frame factor completes the five
        // frames.
        if (s->frameCount > s->historyLength) {
            const int slotQ = s->historyQ[0];
            for (int i = 0; i < bins; ++i) {
                s->oldestPower[i] = s->history[i];
                s->lateReverb[i] = sat32(shiftBy((f4 * s->oldestPower[i]) >> 6, 2 * (q - slotQ)));
            }
            // Powers and their q values must shift together, or a slot would be rescaled from the
            // wrong domain.
            std::memmove(s->history, s->history + bins, sizeof(int32_t) * 3 * static_cast<size_t>(bins));
            std::memcpy(s->history + 3 * bins, s->decayedPower, sizeof(int32_t) * static_cast<size_t>(bins));
            std::memmove(s->historyQ, s->historyQ + 1, sizeof(int16_t) * 3);
            s->historyQ[3] = static_cast<int16_t>(q);
        } else {
            // Frames 2 to 5 fill slots 0 to 3; meanwhile the late estimate comes from warmupPower,
            // read before it is replaced.
            const int slot = s->frameCount - 2;
            s->writePosition = s->history + slot * bins;
            for (int i = 0; i < bins; ++i) {
                s->lateReverb[i] = sat32(shiftBy((f4 * s->warmupPower[i]) >> 6, rescale));
                s->warmupPower[i] = s->decayedPower[i];
                s->writePosition[i] = s->decayedPower[i];
            }
            s->historyQ[slot] = static_cast<int16_t>(q);
        }
    }
    for (int i = 0; i < bins; ++i) {
        const int64_t late = s->lateReverb[i];
        const int64_t cur = s->currentPowerCopy[i];
        int64_t g = s->gainFloor;
        // Computes one minus the square root of late over current power. With late 1000 and
        // current 4000 the ratio is 63 * 64 = 4032, its root 63, and the gain 32767 - 16128 =
        // 16639, about one half.
        if (late >= 0 && late < cur) {
            const int64_t ratio = ((late * 256) / (cur + 1)) * 64;
            g = 32767 - 256 * static_cast<int64_t>(sqrtInt32(static_cast<int32_t>(ratio)));
        }
        int64_t h = g > s->gainFloor ? g : s->gainFloor;
        // The weights add up to 32767, so the average cannot exceed its inputs. A previous gain of
        // 32767 and a floor of 3277 give 18021.
        h = (16384 * static_cast<int64_t>(s->previousGain[i]) + 16383 * h) >> 15;
        s->gain[i] = sat16(h);
    }
    s->lastQ = static_cast<int16_t>(q);
    LateReverb_SmoothBins(s->gain, s->smoothedGain, s->kernel, bins, 2 * s->kernelHalfWidth + 1);
    // The recursion continues from the gain smoothed across bins, not from the raw one.
    std::memcpy(s->previousGain, s->smoothedGain, sizeof(int16_t) * static_cast<size_t>(bins));
}

}  // namespace agc
}  // namespace vexal
