/*
 * Learns an echo filter for one or more references by recursive weighted least squares. A block is
 * first cancelled with the filter left by the block before. Its residual then weights the updates
 * of the cross-covariance and of the inverse reference covariance, and the product of the two
 * becomes the filter for the next block.
 */
#include "vexal/aec/AuxIVAAEC.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"

#include <memory>

namespace vexal {
namespace aec {

struct AuxIVAAECPrivate {
    int nummics;
    int numrefs;
    int numbins;
    bool perbin;
    std::unique_ptr<Vector> forget;
    std::unique_ptr<Vector> weight;
    std::unique_ptr<ComplexTensor3> invcov;
    std::unique_ptr<ComplexTensor3> crosscov;
    std::unique_ptr<ComplexTensor3> filter;
};

AuxIVAAEC::AuxIVAAEC(int nummics, int numrefs, int numbins, float forget, bool perbin) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 0);
    VEXAL_ASSERT(numrefs > 0);
    VEXAL_ASSERT(numbins > 0);
    VEXAL_ASSERT(forget >= 0.0 && forget <= 1.0);
    std::unique_ptr<AuxIVAAECPrivate> p(new AuxIVAAECPrivate());
    p->nummics = nummics;
    p->numrefs = numrefs;
    p->numbins = numbins;
    p->perbin = perbin;
    p->forget.reset(new Vector(numbins));
    p->forget->fill(forget);
    p->weight.reset(new Vector(numbins));
    p->invcov.reset(new ComplexTensor3(numrefs, numrefs, numbins));
    // A zero inverse would stay zero under rank-one updates, so the diagonal starts large, which
    // stands for a reference covariance of about 1e-5.
    BLAS::addToDiagonal(p->invcov.get(), 100000.0f);
    p->crosscov.reset(new ComplexTensor3(nummics, numrefs, numbins));
    p->filter.reset(new ComplexTensor3(nummics, numrefs, numbins));
    // Ownership passes to pp last: if an allocation above throws, the destructor does not run and
    // p frees the state.
    pp = p.release();
}

AuxIVAAEC::~AuxIVAAEC()
{
    delete pp;
}

int AuxIVAAEC::numMics() const { return pp->nummics; }
int AuxIVAAEC::numRefs() const { return pp->numrefs; }
int AuxIVAAEC::numBins() const { return pp->numbins; }
ComplexTensor3* AuxIVAAEC::filter() { return pp->filter.get(); }

void AuxIVAAEC::process(const ComplexMatrix* mic, ComplexMatrix* ref, ComplexMatrix* nearend, ComplexMatrix* echo)
{
    AuxIVAAECPrivate* p = pp;
    estimateEcho(p->filter.get(), mic, ref, nearend, echo);
    residualWeights(nearend, p->forget->data(), p->perbin, p->weight->data());
    // A small offset keeps the covariance of equal references invertible.
    for (int r = 1; r < p->numrefs; ++r)
        for (int f = 0; f < p->numbins; ++f)
            ref->data()[r][f].re += 0.01f;
    // Both updates need the same weights and the same offset ref, or the product below would
    // combine unlike statistics.
    BLAS::updateCrossCovariance(p->forget.get(), p->crosscov.get(), p->weight.get(), mic, ref, p->crosscov.get());
    BLAS::updateInverseCovariance(p->forget.get(), p->invcov.get(), p->weight.get(), ref, p->invcov.get());
    // Done before the product, so the filter is built from the adjusted inverse, which is also
    // what the next block updates.
    BLAS::scaleAboveTrace(p->invcov.get(), 10000.0f, 0.01f);
    BLAS::multiplyBins(p->crosscov.get(), p->invcov.get(), p->filter.get());
}

void AuxIVAAEC::save(std::ostream&) const {}

void AuxIVAAEC::load(std::istream&) {}

}  // namespace aec
}  // namespace vexal
