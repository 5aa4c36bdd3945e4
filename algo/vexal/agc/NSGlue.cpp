/*
 * Wraps a FixedNsInstance in a heap handle and maps its results to the RET_ codes shared with the
 * gain-control glue. A handle comes from ns_create fully initialised, is then used for processing
 * and settings, and ends with ns_free, which releases both the instance and the handle.
 */
#include "vexal/agc/NSGlue.h"

#include "vexal/agc/AGCGlue.h"
#include "vexal/agc/FixedNs.h"
#include "vexal/util/Numeric.h"

#include <cstdlib>
#include <cstring>

namespace vexal {
namespace agc {

struct NSHandle {
    FixedNsInstance* instance;
    int16_t frameLength;
};

NSHandle* ns_create(int fs, int frameLength, int* ret)
{
    *ret = RET_UNSUPPORTED;
    const bool rateOk = fs == 8000 || fs == 16000 || fs == 32000 || fs == 48000;
    const bool lengthOk = frameLength == 80 || frameLength == 160 || frameLength == 320 || frameLength == 480;
    if (!rateOk || !lengthOk)
        return nullptr;
    // Zero-filled, so the instance pointer is defined even if creation fails before setting it.
    NSHandle* h = static_cast<NSHandle*>(std::calloc(1, sizeof(NSHandle)));
    if (!h)
        return nullptr;
    // The steps run in this order and stop at the first failure; one cleanup path covers all
    // three.
    if (FixedNs_Create(&h->instance) != 0 || FixedNs_Init(h->instance, static_cast<uint32_t>(fs)) != 0 ||
        FixedNs_SetPolicy(h->instance, 1) != 0) {
        FixedNs_Free(h->instance);
        std::free(h);
        return nullptr;
    }
    h->frameLength = static_cast<int16_t>(frameLength);
    *ret = RET_OK;
    return h;
}

// The last argument, the mode, is ignored.
int ns_process(NSHandle* handle, const int16_t* in, const int16_t* inHigh, int16_t* out, int16_t* outHigh, int)
{
    if (!handle)
        return RET_NULL_HANDLE;
    return FixedNs_Process(handle->instance, in, inHigh, out, outHigh) == 0 ? RET_OK : RET_UNSUPPORTED;
}

int ns_set_param(NSHandle* handle, const char* name, const char* value)
{
    if (!handle)
        return RET_NULL_HANDLE;
    if (!name || !value)
        return RET_UNSUPPORTED;
    if (std::strcmp(name, "NS_Power") == 0) {
        // Sets the fallback first, so a refused value also discards the earlier policy: after
        // policy 3, a refused setting ends at 1.
        FixedNs_SetPolicy(handle->instance, 1);
        return FixedNs_SetPolicy(handle->instance, parseInt(value)) == 0 ? RET_OK : RET_UNSUPPORTED;
    }
    if (std::strcmp(name, "DR_Power") == 0) {
        // Same pattern: the stage is switched off before the requested value is tried.
        FixedNs_SetDereverb(handle->instance, 0);
        return FixedNs_SetDereverb(handle->instance, parseInt(value)) == 0 ? RET_OK : RET_UNSUPPORTED;
    }
    return RET_UNSUPPORTED;
}

int ns_free(NSHandle* handle)
{
    if (!handle)
        return RET_OK;
    // The instance goes first, since its pointer is stored in the handle.
    FixedNs_Free(handle->instance);
    std::free(handle);
    return RET_OK;
}

int ns_frameLength(const NSHandle* handle)
{
    return handle ? handle->frameLength : 0;
}

// The handle keeps ownership; the pointer must not be used after ns_free.
FixedNsInstance* ns_instance(NSHandle* handle)
{
    return handle ? handle->instance : nullptr;
}

}  // namespace agc
}  // namespace vexal
