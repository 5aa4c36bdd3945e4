/*
 * Copies each interleaved block to the output unchanged; it holds just the two sizes, which fix
 * the number of samples copied, so there is no signal state to save or load.
 */
#include "vexal/agc/AGCBypass.h"

#include "vexal/util/Assert.h"

#include <cstring>

namespace vexal {
namespace agc {

struct AGCBypassPrivate {
    int numchs;
    int blocksize;
};

AGCBypass::AGCBypass(int numchs, int blocksize) : pp(nullptr)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(blocksize > 0);
    pp = new AGCBypassPrivate{numchs, blocksize};
}

AGCBypass::~AGCBypass()
{
    delete pp;
}

int AGCBypass::numChannels() const
{
    return pp->numchs;
}

int AGCBypass::blockSize() const
{
    return pp->blocksize;
}

int AGCBypass::delay() const
{
    return 0;
}

void AGCBypass::process(const float* in, float* out)
{
    // memmove also copes with arrays that overlap only in part.
    if (out != in)
        std::memmove(out, in, sizeof(float) * static_cast<size_t>(pp->numchs) * pp->blocksize);
}

void AGCBypass::save(std::ostream&) const {}

void AGCBypass::load(std::istream&) {}

}  // namespace agc
}  // namespace vexal
