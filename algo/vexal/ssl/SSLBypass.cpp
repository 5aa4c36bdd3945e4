/*
 * Fills the localiser interface without doing any localisation. The constructor stores three
 * positive counts that the getters hand back, while delay() and doa() return zero. Processing,
 * reset, save and load are empty, so their order has no effect.
 */
#include "vexal/ssl/SSLBypass.h"

#include "vexal/util/Assert.h"

namespace vexal {
namespace ssl {

struct SSLBypassPrivate {
    int nummics;
    int numouts;
    int numbins;
};

SSLBypass::SSLBypass(int nummics, int numouts, int numbins) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 0);
    VEXAL_ASSERT(numouts > 0);
    VEXAL_ASSERT(numbins > 0);
    pp = new SSLBypassPrivate{nummics, numouts, numbins};
}

SSLBypass::~SSLBypass()
{
    delete pp;
}

int SSLBypass::numMics() const
{
    return pp->nummics;
}

int SSLBypass::numOuts() const
{
    return pp->numouts;
}

int SSLBypass::numBins() const
{
    return pp->numbins;
}

int SSLBypass::delay() const
{
    return 0;
}

void SSLBypass::process(const ComplexMatrix*) {}

// Leaves index and value unwritten; a caller that reads them must set them first.
float SSLBypass::doa(int, int*, float*)
{
    return 0.0f;
}

void SSLBypass::resetDoa() {}

void SSLBypass::save(std::ostream&) const {}

void SSLBypass::load(std::istream&) {}

}  // namespace ssl
}  // namespace vexal
