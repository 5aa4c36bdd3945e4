/*
 * Learns one echo coefficient per microphone and bin for a single reference, as a ratio of two
 * recursive averages. The block is first cancelled with the coefficients of the block before; the
 * residual then sets the weight with which the block enters the cross-power and the reference
 * power, and their quotient is stored for the next block. Microphones share the reference but are
 * otherwise learnt independently.
 */
#include "vexal/aec/AuxIVAAECMono.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"

#include <cmath>
#include <memory>

namespace vexal {
namespace aec {

struct AuxIVAAECMonoPrivate {
    int nummics;
    int numbins;
    bool perbin;
    std::unique_ptr<Vector> forget;
    std::unique_ptr<Vector> weight;
    std::unique_ptr<ComplexMatrix> crosspow;
    // Has a row per microphone although there is one reference, because the weights come from each
    // microphone's own residual.
    std::unique_ptr<Matrix> refpow;
    std::unique_ptr<ComplexTensor3> filter;
};

AuxIVAAECMono::AuxIVAAECMono(int nummics, int numbins, float forget, bool perbin) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 0);
    VEXAL_ASSERT(numbins > 0);
    VEXAL_ASSERT(forget >= 0.0 && forget <= 1.0);
    std::unique_ptr<AuxIVAAECMonoPrivate> p(new AuxIVAAECMonoPrivate());
    p->nummics = nummics;
    p->numbins = numbins;
    p->perbin = perbin;
    p->forget.reset(new Vector(numbins));
    p->forget->fill(forget);
    p->weight.reset(new Vector(numbins));
    p->crosspow.reset(new ComplexMatrix(nummics, numbins));
    p->refpow.reset(new Matrix(nummics, numbins));
    p->filter.reset(new ComplexTensor3(nummics, 1, numbins));
    pp = p.release();
}

AuxIVAAECMono::~AuxIVAAECMono()
{
    delete pp;
}

int AuxIVAAECMono::numMics() const { return pp->nummics; }
int AuxIVAAECMono::numRefs() const { return 1; }
int AuxIVAAECMono::numBins() const { return pp->numbins; }
ComplexTensor3* AuxIVAAECMono::filter() { return pp->filter.get(); }

void AuxIVAAECMono::process(const ComplexMatrix* mic, ComplexMatrix* ref, ComplexMatrix* nearend,
                            ComplexMatrix* echo)
{
    AuxIVAAECMonoPrivate* p = pp;
    estimateEcho(p->filter.get(), mic, ref, nearend, echo);
    const int F = p->numbins;
    const float* forget = p->forget->data();
    float* weight = p->weight->data();
    const Complex* x = ref->data()[0];
    // weight is scratch space, refilled for each microphone. A forget of 1 makes the weights 0, so
    // the averages and the filter stop changing.
    for (int i = 0; i < p->nummics; ++i) {
        const Complex* n = nearend->data()[i];
        if (p->perbin) {
            for (int f = 0; f < F; ++f)
                weight[f] = static_cast<float>((1.0 - forget[f]) *
                                               std::pow(static_cast<double>(complexAbs2(n[f])) + 0.01, -0.9));
        } else {
            double E = 0.0;
            for (int f = 0; f < F; ++f)
                E += complexAbs2(n[f]);
            const float w = static_cast<float>((1.0 - forget[0]) * std::pow(E + 0.01, -0.9));
            for (int f = 0; f < F; ++f)
                weight[f] = w;
        }
        Complex* cp = p->crosspow->data()[i];
        float* rp = p->refpow->data()[i];
        const Complex* y = mic->data()[i];
        for (int f = 0; f < F; ++f) {
            const Complex c = complexConjMultiply(x[f], y[f]);
            // Starting from cp = 0 and rp = 0, real values x = 2 and y = 1 with weight w give cp =
            // 2w and rp = 4w. The coefficient is then 0.5, which is y / x for any w that keeps rp
            // at 1e-6 or more.
            cp[f] = Complex{forget[f] * cp[f].re + weight[f] * c.re, forget[f] * cp[f].im + weight[f] * c.im};
            rp[f] = forget[f] * rp[f] + weight[f] * complexAbs2(x[f]);
            // The weight has been used for both averages by now, so its slot is reused for the
            // reciprocal of rp. Below 1e-6 the factor is 1 and the coefficient is the cross-power
            // itself, which avoids a division by almost nothing.
            weight[f] = static_cast<double>(rp[f]) >= 1e-6 ? static_cast<float>(1.0 / static_cast<double>(rp[f]))
                                                           : 1.0f;
            p->filter->data()[i][0][f] = Complex{weight[f] * cp[f].re, weight[f] * cp[f].im};
        }
    }
}

void AuxIVAAECMono::save(std::ostream&) const {}

void AuxIVAAECMono::load(std::istream&) {}

}  // namespace aec
}  // namespace vexal
