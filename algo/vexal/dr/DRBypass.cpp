/*
 * Implements a stage that only remembers its sizes: process leaves the block alone, save and load
 * touch no bytes, and the reported delay is zero because input and output are the same block.
 */
#include "vexal/dr/DRBypass.h"

#include "vexal/util/Assert.h"

namespace vexal {
namespace dr {

struct DRBypassPrivate {
    int numchs;
    int numbins;
};

DRBypass::DRBypass(int numchs, int numbins) : pp(nullptr)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(numbins > 0);
    pp = new DRBypassPrivate{numchs, numbins};
}

DRBypass::~DRBypass()
{
    delete pp;
}

int DRBypass::numChannels() const
{
    return pp->numchs;
}

int DRBypass::numBins() const
{
    return pp->numbins;
}

int DRBypass::delay() const
{
    return 0;
}

void DRBypass::process(ComplexMatrix*) {}

void DRBypass::save(std::ostream&) const {}

void DRBypass::load(std::istream&) {}

}  // namespace dr
}  // namespace vexal
