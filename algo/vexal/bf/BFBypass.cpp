/*
 * Stands in for a beamformer by copying the first input rows to the outputs unchanged. It holds
 * only its three dimensions, so calls to process are independent of each other, and the steering
 * methods have no effect.
 */
#include "vexal/bf/BFBypass.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/util/Assert.h"

#include <cstring>

namespace vexal {
namespace bf {

struct BFBypassPrivate {
    int nummics;
    int numouts;
    int numbins;
};

BFBypass::BFBypass(int nummics, int numouts, int numbins) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 0);
    VEXAL_ASSERT(numouts > 0);
    VEXAL_ASSERT(numbins > 0);
    // Each output copies one input row; the holder refuses configurations with
    // more outputs than microphones before building this.
    VEXAL_ASSERT(numouts <= nummics);
    pp = new BFBypassPrivate{nummics, numouts, numbins};
}

BFBypass::~BFBypass()
{
    delete pp;
}

int BFBypass::numMics() const
{
    return pp->nummics;
}

int BFBypass::numOuts() const
{
    return pp->numouts;
}

int BFBypass::numBins() const
{
    return pp->numbins;
}

int BFBypass::delay() const
{
    // Each output depends only on the input of the same call.
    return 0;
}

void BFBypass::lock(int, const float*) {}

void BFBypass::unlock(int) {}

float BFBypass::look(int) const
{
    // Stays at zero whatever setLook was given.
    return 0.0f;
}

void BFBypass::setLook(int, float) {}

void BFBypass::process(const ComplexMatrix* in, ComplexMatrix* out)
{
    VEXAL_ASSERT(in->numRows() == pp->nummics && in->numColumns() == pp->numbins);
    VEXAL_ASSERT(out->numRows() == pp->numouts && out->numColumns() == pp->numbins);
    const Complex* const* src = in->data();
    Complex** dst = out->data();
    // With four microphones and two outputs, rows 0 and 1 are copied and the rest ignored. Source
    // and destination rows must not overlap, as memcpy requires.
    for (int o = 0; o < pp->numouts; ++o)
        std::memcpy(dst[o], src[o], sizeof(Complex) * pp->numbins);
}

ComplexTensor3* BFBypass::sslData()
{
    // There is no such data here, so callers must accept null.
    return nullptr;
}

void BFBypass::save(std::ostream&) const {}

void BFBypass::load(std::istream&) {}

}  // namespace bf
}  // namespace vexal
