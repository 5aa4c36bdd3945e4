/*
 * Splits float blocks into 160-sample subframes and passes each to the gain control of its
 * channel. The constructor makes one handle per channel and records the outcome in status, which
 * must be RET_OK before process is called. Subframes run in place through agc_process with the
 * mode the handles were created with, since another mode is refused there.
 */
#include "vexal/agc/AGCWrapper.h"

#include "vexal/agc/AGCGlue.h"
#include "vexal/agc/FrameLoop.h"
#include "vexal/util/Assert.h"

#include <cstdio>
#include <vector>

namespace vexal {
namespace agc {

struct AGCWrapperPrivate {
    int numchs;
    int blocksize;
    int mode;
    std::vector<AGCHandle*> handles;
    std::vector<int16_t> work;
    int status;
    int failed;
};

AGCWrapper::AGCWrapper(int fs, int numchs, int blocksize, int mode) : pp(nullptr)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(blocksize == 160 || blocksize == 320 || blocksize == 480 || blocksize == 640);
    pp = new AGCWrapperPrivate{numchs, blocksize, mode, {}, std::vector<int16_t>(static_cast<size_t>(blocksize)),
                               RET_OK, 0};
    // The subframes are 10 ms of a single band only at 16 kHz.
    if (fs != 16000)
        pp->status = RET_UNSUPPORTED;
    // Stops at the first failure; handles made before it stay in the list and the destructor frees
    // them.
    for (int c = 0; c < numchs && pp->status == RET_OK; ++c) {
        int ret = RET_OK;
        AGCHandle* h = agc_create(fs, kSubframe, mode, &ret);
        if (!h)
            pp->status = ret != RET_OK ? ret : RET_UNSUPPORTED;
        else
            pp->handles.push_back(h);
    }
}

AGCWrapper::~AGCWrapper()
{
    for (AGCHandle* h : pp->handles)
        agc_free(h);
    delete pp;
}

int AGCWrapper::status() const
{
    return pp->status;
}

int AGCWrapper::setParameter(const char* name, const char* value)
{
    // A refusal ends the loop, so channels before it already have the new value and those after it
    // keep the old one.
    for (AGCHandle* h : pp->handles) {
        const int ret = agc_set_param(h, name, value);
        if (ret != RET_OK)
            return ret;
    }
    return RET_OK;
}

int AGCWrapper::failedFrames() const
{
    return pp->failed;
}

int AGCWrapper::numChannels() const
{
    return pp->numchs;
}

int AGCWrapper::blockSize() const
{
    return pp->blocksize;
}

int AGCWrapper::delay() const
{
    return 0;
}

void AGCWrapper::process(const float* in, float* out)
{
    VEXAL_ASSERT(pp->status == RET_OK);
    const int failures = processSubframes(in, out, pp->numchs, pp->blocksize, pp->work.data(),
                                          [this](int c, int16_t* frame) {
                                              return agc_process(pp->handles[static_cast<size_t>(c)], frame, nullptr,
                                                                 frame, nullptr, pp->mode);
                                          });
    // failed is raised only after this test, so the message appears once per wrapper, at the first
    // block with a refused frame.
    if (failures > 0 && pp->failed == 0)
        std::fprintf(stderr, "vexal, AGCWrapper: the gain control refused a frame; refused frames are muted\n");
    pp->failed += failures;
}

void AGCWrapper::save(std::ostream&) const {}

void AGCWrapper::load(std::istream&) {}

}  // namespace agc
}  // namespace vexal
