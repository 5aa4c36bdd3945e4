#pragma once

// Plain-function layer over the library's legacy gain control: owns the
// instance, checks rates and frame lengths, keeps the microphone level and the
// last saturation warning between frames, and turns named settings into the
// library's configuration call.

#include <cstdint>

namespace vexal {
namespace agc {

constexpr int RET_OK = 0;
constexpr int RET_UNSUPPORTED = -97;
constexpr int RET_NULL_HANDLE = -99;

struct AGCHandle;

// Null with *ret = RET_UNSUPPORTED for an unsupported rate, frame length or
// mode, or when the library cannot create or initialise its instance.
AGCHandle* agc_create(int fs, int frameLength, int mode, int* ret);
// One frame of the handle's frame length; in and out may be the same array.
// RET_UNSUPPORTED when the library refuses the frame (out is then left as it was),
// or when mode differs from the one the handle was created with.
int agc_process(AGCHandle* handle, const int16_t* in, const int16_t* inHigh, int16_t* out, int16_t* outHigh,
                int mode);
// "AGC_Level" (target level, dB below full scale) or "AGC_Power" (compression
// gain, dB). The process-wide value changes only when the library accepts it.
int agc_set_param(AGCHandle* handle, const char* name, const char* value);
int agc_free(AGCHandle* handle);

int agc_frameLength(const AGCHandle* handle);
int agc_saturation(const AGCHandle* handle);

// Restores the process-wide settings to their start values (target 4, gain 5).
void agc_resetSharedSettings();

}  // namespace agc
}  // namespace vexal
