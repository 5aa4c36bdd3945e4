/*
 * Learns an echo filter for two references, keeping the 2 x 2 reference covariance itself and
 * inverting it per bin. A block is cancelled with the previous filter, its residual weights the
 * covariance updates, and cross-covariance times inverse gives the filter for the next block. The
 * inverse is rebuilt from the covariance in each block, so its rounding errors do not build up.
 */
#include "vexal/aec/AuxIVAAECStereo.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"

#include <cmath>
#include <memory>

namespace vexal {
namespace aec {

struct AuxIVAAECStereoPrivate {
    int nummics;
    int numbins;
    bool perbin;
    std::unique_ptr<Vector> forget;
    std::unique_ptr<Vector> weight;
    std::unique_ptr<ComplexTensor3> refcov;
    std::unique_ptr<ComplexTensor3> invcov;
    std::unique_ptr<ComplexTensor3> crosscov;
    std::unique_ptr<ComplexTensor3> filter;
};

AuxIVAAECStereo::AuxIVAAECStereo(int nummics, int numbins, float forget, bool perbin) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 0);
    VEXAL_ASSERT(numbins > 0);
    VEXAL_ASSERT(forget >= 0.0 && forget <= 1.0);
    std::unique_ptr<AuxIVAAECStereoPrivate> p(new AuxIVAAECStereoPrivate());
    p->nummics = nummics;
    p->numbins = numbins;
    p->perbin = perbin;
    p->forget.reset(new Vector(numbins));
    p->forget->fill(forget);
    p->weight.reset(new Vector(numbins));
    p->refcov.reset(new ComplexTensor3(2, 2, numbins));
    p->invcov.reset(new ComplexTensor3(2, 2, numbins));
    p->crosscov.reset(new ComplexTensor3(nummics, 2, numbins));
    p->filter.reset(new ComplexTensor3(nummics, 2, numbins));
    pp = p.release();
}

AuxIVAAECStereo::~AuxIVAAECStereo()
{
    delete pp;
}

int AuxIVAAECStereo::numMics() const { return pp->nummics; }
int AuxIVAAECStereo::numRefs() const { return 2; }
int AuxIVAAECStereo::numBins() const { return pp->numbins; }
ComplexTensor3* AuxIVAAECStereo::filter() { return pp->filter.get(); }

void AuxIVAAECStereo::process(const ComplexMatrix* mic, ComplexMatrix* ref, ComplexMatrix* nearend,
                              ComplexMatrix* echo)
{
    AuxIVAAECStereoPrivate* p = pp;
    estimateEcho(p->filter.get(), mic, ref, nearend, echo);
    residualWeights(nearend, p->forget->data(), p->perbin, p->weight->data());
    // Two equal references would make the covariance singular, so the second is shifted slightly.
    // This comes after estimateEcho, which must see the unshifted reference, and before both
    // updates, which must agree on it.
    for (int f = 0; f < p->numbins; ++f)
        ref->data()[1][f].re += 0.01f;
    BLAS::updateCrossCovariance(p->forget.get(), p->crosscov.get(), p->weight.get(), mic, ref, p->crosscov.get());
    BLAS::updateCovariance(p->forget.get(), p->refcov.get(), p->weight.get(), ref, p->refcov.get());
    Complex*** c = p->refcov->data();
    Complex*** inv = p->invcov->data();
    for (int f = 0; f < p->numbins; ++f) {
        // The loading keeps an all-zero bin invertible: a = d = 1e-6 gives a determinant of 1e-12
        // and diagonal entries of 1e6, still finite.
        const float a = c[0][0][f].re + 1e-6f;
        const float d = c[1][1][f].re + 1e-6f;
        const Complex off = c[0][1][f];
        // The matrix is Hermitian, so c[0][1] is enough. For a = 2, d = 3 and off = 1+1i the
        // determinant is 6 - 2 = 4 and g = 0.25, giving i00 = 0.75, i11 = 0.5 and inv[0][1] =
        // -0.25-0.25i, with its conjugate in inv[1][0].
        const float g = 1.0f / (a * d - complexAbs2(off));
        const float i00 = d * g;
        const float i11 = a * g;
        // A determinant that rounds to 0 makes g infinite; that must not reach the filter, whose
        // echo estimate feeds the next block's weights.
        if (std::isfinite(i00) && std::isfinite(i11)) {
            inv[0][0][f] = Complex{i00, 0.0f};
            inv[1][1][f] = Complex{i11, 0.0f};
            inv[0][1][f] = Complex{-off.re * g, -off.im * g};
            inv[1][0][f] = Complex{-off.re * g, off.im * g};
        } else {
            // Reference 0 alone.
            inv[0][0][f] = Complex{1.0f / a, 0.0f};
            // With these three entries zero, the product below gives reference 1 a zero
            // coefficient and reference 0 its cross-covariance over a.
            inv[1][1][f] = Complex{0.0f, 0.0f};
            inv[0][1][f] = Complex{0.0f, 0.0f};
            inv[1][0][f] = Complex{0.0f, 0.0f};
        }
    }
    BLAS::multiplyBins(p->crosscov.get(), p->invcov.get(), p->filter.get());
}

void AuxIVAAECStereo::save(std::ostream&) const {}

void AuxIVAAECStereo::load(std::istream&) {}

}  // namespace aec
}  // namespace vexal
