/*
 * Answers the detector interface from a fixed-size mask and optional pilot values. Blocks given to
 * process are checked for shape and change no state; direction, lock and persistence calls do
 * nothing.
 */
#include "vexal/vad/NNMask.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

namespace vexal {
namespace vad {

namespace {

const int kMaskBins = 160;

}  // namespace

struct NNMaskPrivate {
    int nummics;
    Vector* pilots;
    ComplexVector* row;
    Vector* feature;
    Vector* mask;
};

NNMask::NNMask(const char* modeldir, int nummics, Vector* pilots, int numbins) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 0);
    if (numbins != kMaskBins)
        raiseError("vexal, NNMask", "Block of %d bins required: %d", kMaskBins, numbins);
    // The model folder is never read: nothing here fills the mask.
    (void)modeldir;
    pp = new NNMaskPrivate{nummics, pilots, new ComplexVector(kMaskBins), new Vector(kMaskBins), new Vector(kMaskBins)};
}

NNMask::~NNMask()
{
    // The pilot vector is not freed here: it stays with the caller and must outlive the detector.
    delete pp->row;
    delete pp->feature;
    delete pp->mask;
    delete pp;
}

int NNMask::numMics() const
{
    return pp->nummics;
}

int NNMask::numOuts() const
{
    // A pilot vector of 3 values means 3 outputs; without one there is a single output.
    return pp->pilots ? pp->pilots->size() : 1;
}

int NNMask::numBins() const
{
    return kMaskBins;
}

int NNMask::delay() const
{
    return 0;
}

float NNMask::look(int) const
{
    return 0.0f;
}

void NNMask::setLook(int, float) {}

void NNMask::lock(int, const float*) {}

void NNMask::unlock(int) {}

void NNMask::process(const ComplexMatrix* data)
{
    VEXAL_ASSERT(data->numRows() == numMics() && data->numColumns() == numBins());
}

float NNMask::binProb(int n, int bin) const
{
    // The bin selects the mask value and n the pilot, so n matters only when pilots are given; a
    // mask of 0.5 with a pilot of 0.4 gives 0.2.
    const float m = pp->mask->get(bin);
    return pp->pilots ? m * pp->pilots->get(n) : m;
}

void NNMask::save(std::ostream&) const {}

void NNMask::load(std::istream&) {}

}  // namespace vad
}  // namespace vexal
