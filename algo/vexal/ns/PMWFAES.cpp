/*
 * Suppresses echo by stacking the recent blocks of all microphones into one vector of D values per
 * bin and filtering that vector. Each process call pushes the new block, updates an echo-weighted
 * covariance and a near-end-weighted inverse covariance, multiplies them into product, derives one
 * filter per microphone from it and overwrites the near end. The product survives between calls,
 * because its trace decides whether the inverse is scaled down in the next block.
 */
#include "vexal/ns/PMWFAES.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Vector.h"
#include "vexal/ns/SuppressorLimits.h"
#include "vexal/ns/WienerTaps.h"
#include "vexal/util/Assert.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vexal {
namespace ns {

namespace {
// Limit on microphones times blocks; the constructor divides it by nummics, so 4 microphones allow
// at most 32 blocks.
constexpr int kMaxStackedValues = 128;
}

struct PMWFAESPrivate {
    int nummics;
    int numrefs;
    int numbins;
    int D;
    float beta;
    std::unique_ptr<ComplexMatrix> stack;
    std::unique_ptr<ComplexTensor3> echoWeightedCov;
    std::unique_ptr<ComplexTensor3> nearWeightedInvCov;
    std::unique_ptr<ComplexTensor3> product;
    std::unique_ptr<Vector> traces;
    std::unique_ptr<ComplexMatrix> taps;  // view: one output's filter
    std::unique_ptr<ComplexTensor3> filters;
};

PMWFAES::PMWFAES(int nummics, int numrefs, int numbins, int flen, float beta) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 0);
    VEXAL_ASSERT(numrefs > 0);
    VEXAL_ASSERT(numbins > 0);
    // The stacked vector holds nummics x flen values; its covariances grow with the square.
    checkSuppressorSettings("vexal, PMWFAES", flen > 0 ? flen : 0, kMaxStackedValues / nummics, 0.0f);
    std::unique_ptr<PMWFAESPrivate> p(new PMWFAESPrivate());
    // A length of zero or less means two blocks, so 3 microphones then give D = 6.
    const int L = flen > 0 ? flen : 2;
    const int D = nummics * L;
    p->nummics = nummics;
    p->numrefs = numrefs;
    p->numbins = numbins;
    p->D = D;
    p->beta = beta;
    p->stack.reset(new ComplexMatrix(D, numbins));
    p->echoWeightedCov.reset(new ComplexTensor3(D, D, numbins));
    p->nearWeightedInvCov.reset(new ComplexTensor3(D, D, numbins));
    // The recursion updates an inverse directly and needs a nonzero start; a large diagonal stands
    // for a covariance close to zero.
    BLAS::addToDiagonal(p->nearWeightedInvCov.get(), 100000.0f);
    p->product.reset(new ComplexTensor3(D, D, numbins));
    p->traces.reset(new Vector(numbins));
    p->taps.reset(new ComplexMatrix(D, numbins, true));
    p->filters.reset(new ComplexTensor3(nummics, D, numbins));
    pp = p.release();
}

PMWFAES::~PMWFAES()
{
    delete pp;
}

int PMWFAES::numChannels() const { return pp->nummics; }
int PMWFAES::numRefs() const { return pp->numrefs; }
int PMWFAES::numBins() const { return pp->numbins; }
int PMWFAES::delay() const { return 0; }
void PMWFAES::lock(int, const float*) {}
void PMWFAES::unlock(int) {}

void PMWFAES::process(ComplexMatrix* nearend, const ComplexMatrix*, const ComplexMatrix* echo)
{
    PMWFAESPrivate* p = pp;
    VEXAL_ASSERT(nearend->numRows() == numChannels() && nearend->numColumns() == numBins());
    VEXAL_ASSERT(echo->numRows() == numChannels() && echo->numColumns() == numBins());
    const int M = p->nummics;
    p->stack->pushRowsFront(nearend);
    // The exponent makes loud blocks count less. The 0.01 floor keeps silence finite: it caps the
    // weight at about 63, while a power of 1 gives 1.
    const float ge = std::pow(std::max(BLAS::power(echo), 0.01f), -0.9f);
    const float gn = std::pow(std::max(BLAS::power(nearend), 0.01f), -0.9f);
    const float learn = 1.0f - 0.995f;
    BLAS::updateCovariance(0.995f, p->echoWeightedCov.get(), learn * ge, p->stack.get(), p->echoWeightedCov.get());
    BLAS::updateInverseCovariance(0.995f, p->nearWeightedInvCov.get(), learn * gn, p->stack.get(),
                                  p->nearWeightedInvCov.get());
    // Bound on the previous block's W. The whole slice is scaled: scaling only
    // the newest block's part leaves no inverse of anything, and the filter
    // then grows without bound on a loud near end with a silent echo.
    Complex*** inv = p->nearWeightedInvCov->data();
    for (int k = 0; k < p->numbins; ++k) {
        // The product still belongs to the previous block here, so this test must run before
        // multiplyBins refreshes it. A NaN trace fails the comparison and leaves the bin unscaled.
        if (!(p->product->trace(k) > 100000.0f))
            continue;
        for (int i = 0; i < p->D; ++i)
            for (int j = 0; j < p->D; ++j) {
                inv[i][j][k].re *= 0.01f;
                inv[i][j][k].im *= 0.01f;
            }
    }
    BLAS::multiplyBins(p->nearWeightedInvCov.get(), p->echoWeightedCov.get(), p->product.get());
    for (int i = 0; i < M; ++i) {
        // Points taps at microphone i's slice of filters, so wienerTaps writes straight into the
        // filter bank.
        p->filters->viewRowSlice(i, p->taps.get());
        wienerTaps(p->product.get(), i, p->beta, p->traces.get(), p->taps.get());
    }
    BLAS::multiplyBins(p->filters.get(), p->stack.get(), nearend);
}

void PMWFAES::save(std::ostream&) const {}

void PMWFAES::load(std::istream&) {}

}  // namespace ns
}  // namespace vexal
