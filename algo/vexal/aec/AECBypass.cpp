/*
 * Passes the microphone matrix through unchanged where an echo canceller would run, keeping only
 * the dimensions fixed at construction.
 */
#include "vexal/aec/AECBypass.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/util/Assert.h"

namespace vexal {
namespace aec {

struct AECBypassPrivate {
    int nummics;
    int numrefs;
    int numbins;
};

AECBypass::AECBypass(int nummics, int numrefs, int numbins) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 0);
    VEXAL_ASSERT(numrefs >= 0);
    VEXAL_ASSERT(numbins > 0);
    pp = new AECBypassPrivate{nummics, numrefs, numbins};
}

AECBypass::~AECBypass()
{
    delete pp;
}

int AECBypass::numMics() const
{
    return pp->nummics;
}

int AECBypass::numRefs() const
{
    return pp->numrefs;
}

int AECBypass::numBins() const
{
    return pp->numbins;
}

int AECBypass::delay() const
{
    return 0;
}

// The second matrix is ignored and the fourth is left unwritten, so its old contents remain.
void AECBypass::process(const ComplexMatrix* mic, const ComplexMatrix*, ComplexMatrix* nearend, ComplexMatrix*)
{
    // An in-place call already holds its result.
    if (nearend != mic) {
        mic->checkSameSize(nearend);
        nearend->copy(mic);
    }
}

// No state carries between calls, so save writes nothing and load consumes nothing.
void AECBypass::save(std::ostream&) const {}

void AECBypass::load(std::istream&) {}

}  // namespace aec
}  // namespace vexal
