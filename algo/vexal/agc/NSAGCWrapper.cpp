/*
 * Runs noise suppression and then gain control on each channel of an interleaved float block, with
 * one pair of handles per channel so that adaptive state is not mixed. The constructor creates the
 * pairs and records the first failure in status, which callers must check before process. Blocks
 * are cut into 160-sample subframes by processSubframes, which mutes a subframe when either stage
 * reports an error.
 */
#include "vexal/agc/NSAGCWrapper.h"

#include "vexal/agc/AGCGlue.h"
#include "vexal/agc/FrameLoop.h"
#include "vexal/agc/NSGlue.h"
#include "vexal/util/Assert.h"

#include <cstdio>
#include <vector>

namespace vexal {
namespace agc {

// The handles are owned here. The two vectors differ in length when a gain control could not be
// created, and work holds one channel's block at a time.
struct NSAGCWrapperPrivate {
    int numchs;
    int blocksize;
    int mode;
    std::vector<NSHandle*> suppressors;
    std::vector<AGCHandle*> gains;
    std::vector<int16_t> work;
    int status;
    int failed;
};

NSAGCWrapper::NSAGCWrapper(int fs, int numchs, int blocksize, int mode) : pp(nullptr)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(blocksize == 160 || blocksize == 320 || blocksize == 480 || blocksize == 640);
    pp = new NSAGCWrapperPrivate{numchs, blocksize, mode, {}, {}, std::vector<int16_t>(static_cast<size_t>(blocksize)),
                                 RET_OK, 0};
    // The subframes are 10 ms of a single band only at 16 kHz.
    if (fs != 16000)
        pp->status = RET_UNSUPPORTED;
    for (int c = 0; c < numchs && pp->status == RET_OK; ++c) {
        int ret = RET_OK;
        NSHandle* ns = ns_create(fs, kSubframe, &ret);
        if (!ns) {
            // A null handle is a failure even if no code was set, so status can't stay RET_OK.
            pp->status = ret != RET_OK ? ret : RET_UNSUPPORTED;
            break;
        }
        // Stored before the gain control is created, so the destructor releases it if that step
        // fails.
        pp->suppressors.push_back(ns);
        AGCHandle* agc = agc_create(fs, kSubframe, mode, &ret);
        if (!agc) {
            pp->status = ret != RET_OK ? ret : RET_UNSUPPORTED;
            break;
        }
        pp->gains.push_back(agc);
    }
}

NSAGCWrapper::~NSAGCWrapper()
{
    for (NSHandle* h : pp->suppressors)
        ns_free(h);
    for (AGCHandle* h : pp->gains)
        agc_free(h);
    delete pp;
}

int NSAGCWrapper::status() const
{
    return pp->status;
}

int NSAGCWrapper::setNSParameter(const char* name, const char* value)
{
    // Stops at the first refusal; channels before it have already taken the value.
    for (NSHandle* h : pp->suppressors) {
        const int ret = ns_set_param(h, name, value);
        if (ret != RET_OK)
            return ret;
    }
    return RET_OK;
}

int NSAGCWrapper::setAGCParameter(const char* name, const char* value)
{
    for (AGCHandle* h : pp->gains) {
        const int ret = agc_set_param(h, name, value);
        if (ret != RET_OK)
            return ret;
    }
    return RET_OK;
}

int NSAGCWrapper::failedFrames() const
{
    return pp->failed;
}

int NSAGCWrapper::numChannels() const
{
    return pp->numchs;
}

int NSAGCWrapper::blockSize() const
{
    return pp->blocksize;
}

int NSAGCWrapper::delay() const
{
    return 96;
}

void NSAGCWrapper::process(const float* in, float* out)
{
    VEXAL_ASSERT(pp->status == RET_OK);
    // Both stages work in place, so the gain control sees the suppressed signal. It is skipped
    // when the suppressor fails, and the nonzero result has the subframe muted.
    const int failures = processSubframes(
        in, out, pp->numchs, pp->blocksize, pp->work.data(), [this](int c, int16_t* frame) {
            const size_t i = static_cast<size_t>(c);
            const int ret = ns_process(pp->suppressors[i], frame, nullptr, frame, nullptr, pp->mode);
            return ret != RET_OK ? ret : agc_process(pp->gains[i], frame, nullptr, frame, nullptr, pp->mode);
        });
    // Tested before the count is raised, so the message appears only for the first block with
    // failures.
    if (failures > 0 && pp->failed == 0)
        std::fprintf(stderr, "vexal, NSAGCWrapper: a frame was refused; refused frames are muted\n");
    pp->failed += failures;
}

// Nothing is written or read, so the stream position stays put and adaptive state is not carried
// over.
void NSAGCWrapper::save(std::ostream&) const {}

void NSAGCWrapper::load(std::istream&) {}

}  // namespace agc
}  // namespace vexal
