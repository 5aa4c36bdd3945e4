/*
 * Runs 16-bit frames through the WebRTC gain control, one library instance per handle. A frame
 * goes through scratch arrays: copied in, analysed, processed, and copied out only once the
 * library has accepted it. Settings take another path: target and gain live in two process-wide
 * variables, since the library takes both at once and a call here names only one. A handle must
 * come from agc_create and go back through agc_free.
 */
#include "vexal/agc/AGCGlue.h"

#include "vexal/agc/LegacyAgc.h"
#include "vexal/util/Numeric.h"

#include <cstdlib>
#include <cstring>

namespace vexal {
namespace agc {

struct AGCHandle {
    void* instance;
    int16_t frameLength;
    int32_t micLevel;
    int32_t saturation;
    int mode;
};

namespace {

// Shared by every handle of the process.
int sharedTargetLevel = 4;
int sharedCompressionGain = 5;

constexpr int kMaxNameLength = 256;

bool supportedRate(int fs)
{
    return fs == 8000 || fs == 16000 || fs == 32000 || fs == 48000;
}

bool supportedFrameLength(int n)
{
    return n == 80 || n == 160 || n == 320 || n == 480;
}

}  // namespace

AGCHandle* agc_create(int fs, int frameLength, int mode, int* ret)
{
    *ret = RET_UNSUPPORTED;
    if (!supportedRate(fs) || !supportedFrameLength(frameLength) || (mode != 0 && mode != 1))
        return nullptr;
    AGCHandle* h = static_cast<AGCHandle*>(std::calloc(1, sizeof(AGCHandle)));
    if (!h)
        return nullptr;
    h->instance = WebRtcAgc_Create();
    if (!h->instance) {
        std::free(h);
        return nullptr;
    }
    // The library numbers its modes one higher than the mode argument: 0 becomes 1 (adaptive
    // analog) and 1 becomes 2 (adaptive digital). The microphone level range is 0 to 255.
    if (WebRtcAgc_Init(h->instance, 0, 255, static_cast<int16_t>(mode + 1), static_cast<uint32_t>(fs)) != 0) {
        WebRtcAgc_Free(h->instance);
        std::free(h);
        return nullptr;
    }
    // At 32 and 48 kHz a frame is 160 samples per band whatever length was asked for, so a handle
    // made with 48000 and 480 takes 160; agc_frameLength reports the length in force.
    h->frameLength = static_cast<int16_t>((fs == 32000 || fs == 48000) ? 160 : frameLength);
    h->micLevel = 0;
    h->saturation = 0;
    h->mode = mode;
    *ret = RET_OK;
    return h;
}

int agc_process(AGCHandle* handle, const int16_t* in, const int16_t* inHigh, int16_t* out, int16_t* outHigh,
                int mode)
{
    if (!handle)
        return RET_NULL_HANDLE;
    // The mode is fixed when the instance is initialised; the library offers no call to change it.
    if (mode != handle->mode)
        return RET_UNSUPPORTED;
    const size_t samples = static_cast<size_t>(handle->frameLength);
    const size_t bands = inHigh ? 2 : 1;
    // The analysis steps read the frame as the library's microphone signal; a copy
    // keeps the caller's input untouched when out is a different array.
    int16_t low[480];
    // Without inHigh this array stays unset; bands is then 1, which tells the library of the low
    // band only. 480 covers the longest frame length agc_create accepts.
    int16_t high[480];
    std::memcpy(low, in, samples * sizeof(int16_t));
    if (inHigh)
        std::memcpy(high, inHigh, samples * sizeof(int16_t));
    int16_t* bandsIn[2] = {low, high};
    int32_t level = 0;
    if (mode + 1 == 1) {
        if (WebRtcAgc_AddMic(handle->instance, bandsIn, bands, samples) != 0)
            return RET_UNSUPPORTED;
    } else if (WebRtcAgc_VirtualMic(handle->instance, bandsIn, bands, samples, handle->micLevel, &level) != 0) {
        return RET_UNSUPPORTED;
    }
    int16_t outLow[480];
    int16_t outHighBand[480];
    int16_t* bandsOut[2] = {outLow, outHighBand};
    const int16_t* const constIn[2] = {low, high};
    int32_t levelOut = 0;
    uint8_t warning = 0;
    if (WebRtcAgc_Process(handle->instance, constIn, bands, samples, bandsOut, level, &levelOut, 0, &warning) != 0)
        return RET_UNSUPPORTED;
    std::memcpy(out, outLow, samples * sizeof(int16_t));
    if (inHigh && outHigh)
        std::memcpy(outHigh, outHighBand, samples * sizeof(int16_t));
    handle->saturation = warning;
    if (mode + 1 == 1)
        handle->micLevel = levelOut;
    return RET_OK;
}

int agc_set_param(AGCHandle* handle, const char* name, const char* value)
{
    // Start from the shared pair so that the setting not named keeps its value. From the start
    // values, AGC_Level with 9 sends target 9 and gain 5; other handles get the new target only
    // with their own next call.
    int target = sharedTargetLevel;
    int gain = sharedCompressionGain;
    if (!handle)
        return RET_NULL_HANDLE;
    if (!name || !value)
        return RET_UNSUPPORTED;
    // The limit is longer than both names, so the comparison reaches the terminator and a longer
    // name such as AGC_Level2 does not match.
    const bool isLevel = std::strncmp(name, "AGC_Level", kMaxNameLength) == 0;
    const bool isPower = std::strncmp(name, "AGC_Power", kMaxNameLength) == 0;
    if (!isLevel && !isPower)
        return RET_UNSUPPORTED;
    const int v = parseInt(value);
    if (isLevel)
        target = v;
    else
        gain = v;
    // The library takes both as 16-bit values; anything wider is refused here
    // rather than sent truncated.
    if (target < INT16_MIN || target > INT16_MAX || gain < INT16_MIN || gain > INT16_MAX)
        return RET_UNSUPPORTED;
    const LegacyAgcConfig config{static_cast<int16_t>(target), static_cast<int16_t>(gain), 1};
    if (WebRtcAgc_set_config(handle->instance, config) != 0)
        return RET_UNSUPPORTED;
    sharedTargetLevel = target;
    sharedCompressionGain = gain;
    return RET_OK;
}

int agc_free(AGCHandle* handle)
{
    if (!handle)
        return RET_OK;
    WebRtcAgc_Free(handle->instance);
    std::free(handle);
    return RET_OK;
}

int agc_frameLength(const AGCHandle* handle)
{
    return handle ? handle->frameLength : 0;
}

int agc_saturation(const AGCHandle* handle)
{
    return handle ? handle->saturation : 0;
}

void agc_resetSharedSettings()
{
    sharedTargetLevel = 4;
    sharedCompressionGain = 5;
}

}  // namespace agc
}  // namespace vexal
