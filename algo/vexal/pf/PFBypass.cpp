/*
 * Remembers a channel and bin count for the size queries and ignores everything else.
 */
#include "vexal/pf/PFBypass.h"

namespace vexal {
namespace pf {

struct PFBypassPrivate {
    int numchs;
    int numbins;
};

// Neither count is checked here; the numbers are stored and reported exactly as given.
PFBypass::PFBypass(int numchs, int numbins) : pp(new PFBypassPrivate{numchs, numbins}) {}

PFBypass::~PFBypass()
{
    delete pp;
}

int PFBypass::numChannels() const
{
    return pp->numchs;
}

int PFBypass::numBins() const
{
    return pp->numbins;
}

int PFBypass::delay() const
{
    return 0;
}

void PFBypass::process(ComplexMatrix*) {}

void PFBypass::lock(int, const float*) {}

void PFBypass::unlock(int) {}

void PFBypass::save(std::ostream&) const {}

void PFBypass::load(std::istream&) {}

}  // namespace pf
}  // namespace vexal
