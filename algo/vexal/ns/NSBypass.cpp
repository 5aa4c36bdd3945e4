/*
 * Holds a channel, reference and bin count and reports them through the interface, while process,
 * lock, unlock, save and load do nothing, so no audio or state passes through it.
 */
#include "vexal/ns/NSBypass.h"

#include "vexal/util/Assert.h"

namespace vexal {
namespace ns {

struct NSBypassPrivate {
    int numchs;
    int numrefs;
    int numbins;
};

NSBypass::NSBypass(int numchs, int numrefs, int numbins) : pp(nullptr)
{
    // Channels and bins must be positive, but zero references is accepted.
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(numrefs >= 0);
    VEXAL_ASSERT(numbins > 0);
    pp = new NSBypassPrivate{numchs, numrefs, numbins};
}

NSBypass::~NSBypass()
{
    delete pp;
}

int NSBypass::numChannels() const
{
    return pp->numchs;
}

int NSBypass::numRefs() const
{
    return pp->numrefs;
}

int NSBypass::numBins() const
{
    return pp->numbins;
}

int NSBypass::delay() const
{
    return 0;
}

void NSBypass::lock(int, const float*) {}

void NSBypass::unlock(int) {}

void NSBypass::process(ComplexMatrix*, const ComplexMatrix*, const ComplexMatrix*) {}

void NSBypass::save(std::ostream&) const {}

void NSBypass::load(std::istream&) {}

}  // namespace ns
}  // namespace vexal
