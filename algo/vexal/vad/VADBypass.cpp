/*
 * Keeps three sizes from construction and reports them back; the remaining answers are constants.
 * Process changes nothing, so binProb gives the same result before and after a block.
 */
#include "vexal/vad/VADBypass.h"

#include "vexal/util/Assert.h"

namespace vexal {
namespace vad {

struct VADBypassPrivate {
    int nummics;
    int numouts;
    int numbins;
};

VADBypass::VADBypass(int nummics, int numouts, int numbins) : pp(nullptr)
{
    // The sizes are checked before the allocation and stay fixed for the object's life.
    VEXAL_ASSERT(nummics > 0);
    VEXAL_ASSERT(numouts > 0);
    VEXAL_ASSERT(numbins > 0);
    pp = new VADBypassPrivate{nummics, numouts, numbins};
}

VADBypass::~VADBypass()
{
    delete pp;
}

int VADBypass::numMics() const
{
    return pp->nummics;
}

int VADBypass::numOuts() const
{
    return pp->numouts;
}

int VADBypass::numBins() const
{
    return pp->numbins;
}

int VADBypass::delay() const
{
    return 0;
}

float VADBypass::look(int) const
{
    return 0.0f;
}

void VADBypass::setLook(int, float) {}

void VADBypass::lock(int, const float*) {}

void VADBypass::unlock(int) {}

void VADBypass::process(const ComplexMatrix*) {}

float VADBypass::binProb(int, int) const
{
    // Neither index is used, so no range applies to them.
    return 0.0f;
}

void VADBypass::save(std::ostream&) const {}

void VADBypass::load(std::istream&) {}

}  // namespace vad
}  // namespace vexal
