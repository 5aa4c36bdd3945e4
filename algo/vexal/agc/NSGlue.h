#pragma once

// Plain-function layer over the fixed-point noise suppressor, in the same form
// as the gain-control glue: rate and frame checks, named settings.

#include <cstdint>

namespace vexal {
namespace agc {

struct NSHandle;

// Null with *ret = RET_UNSUPPORTED for an unsupported rate or frame length, or
// when the suppressor cannot be created or initialised. Starts with policy 1.
NSHandle* ns_create(int fs, int frameLength, int* ret);
// One frame in place or out of place; RET_UNSUPPORTED when the suppressor refuses it.
int ns_process(NSHandle* handle, const int16_t* in, const int16_t* inHigh, int16_t* out, int16_t* outHigh, int mode);
// "NS_Power" (policy 0..3; a refused value leaves policy 1) or "DR_Power"
// (late reverberation 0 or 1; a refused value leaves it off).
int ns_set_param(NSHandle* handle, const char* name, const char* value);
int ns_free(NSHandle* handle);

int ns_frameLength(const NSHandle* handle);
struct FixedNsInstance;
FixedNsInstance* ns_instance(NSHandle* handle);

}  // namespace agc
}  // namespace vexal
