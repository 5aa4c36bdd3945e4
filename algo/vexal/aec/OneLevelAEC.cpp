/*
 * Estimates the echo of each block with the filter learnt up to the block before, subtracts it,
 * and then relearns the filter from that block. The reference history, the weighted
 * cross-covariance and the inverse covariance persist between calls, and the filter is rebuilt
 * from the last two at the end of each call. The output is therefore formed before the statistics
 * change, and process has to see the blocks in order, once each.
 */
#include "vexal/aec/OneLevelAEC.h"

#include "vexal/aec/AECCore.h"
#include "vexal/aec/AECLimits.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"
#include "vexal/util/MemoryBudget.h"

#include <memory>

namespace vexal {
namespace aec {

struct OneLevelAECPrivate {
    int nummics;
    int numrefs;
    int numbins;
    int taps;
    std::unique_ptr<Vector> forget;
    std::unique_ptr<Vector> weight;
    std::unique_ptr<ComplexMatrix> hist;
    std::unique_ptr<ComplexTensor3> invcov;
    std::unique_ptr<ComplexTensor3> crosscov;
    std::unique_ptr<ComplexTensor3> filter;
};

OneLevelAEC::OneLevelAEC(int nummics, int numrefs, int numbins, int taps) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 0);
    VEXAL_ASSERT(numrefs > 0);
    VEXAL_ASSERT(numbins > 0);
    // The resolved count is used for the checks, the allocation and taps(), so a request of 0 is
    // checked and reported as 16.
    const int T = taps > 0 ? taps : 16;
    checkFilterLength("vexal, OneLevelAEC", T);
    // The inverse covariance grows with the square of the stacked length: many
    // references at a long filter would not fit the machine.
    requireStateBudget(stateBytes(nummics, numrefs, numbins, T), "vexal, OneLevelAEC",
                       "aec_power too large for %d references and %d mics: %d", numrefs, nummics, T);
    // Two references at 16 taps stack to 32 rows, which makes the inverse covariance 32 x 32 in
    // each bin.
    const int L = numrefs * T;
    std::unique_ptr<OneLevelAECPrivate> p(new OneLevelAECPrivate());
    p->nummics = nummics;
    p->numrefs = numrefs;
    p->numbins = numbins;
    p->taps = T;
    p->forget.reset(new Vector(numbins));
    p->forget->fill(0.995f);
    p->weight.reset(new Vector(numbins));
    p->hist.reset(new ComplexMatrix(L, numbins));
    p->invcov.reset(new ComplexTensor3(L, L, numbins));
    // The large starting diagonal expresses almost no prior knowledge, so the first blocks can
    // move the filter quickly. In recursive least squares an inverse of zero would stay zero and
    // nothing would be learnt.
    BLAS::addToDiagonal(p->invcov.get(), 100000.0f);
    p->crosscov.reset(new ComplexTensor3(nummics, L, numbins));
    p->filter.reset(new ComplexTensor3(nummics, L, numbins));
    pp = p.release();
}

double OneLevelAEC::stateBytes(int nummics, int numrefs, int numbins, int taps)
{
    // Worked in double so that large counts cannot overflow an int before the budget check sees
    // them. One microphone, two references and 16 taps give 32 + 1024 + 64 = 1120 complex values
    // per padded bin.
    const double stacked = static_cast<double>(numrefs) * taps, bins = paddedCount(numbins);
    // History, inverse covariance, cross-covariance and filter.
    return (stacked + stacked * stacked + 2.0 * nummics * stacked) * bins * sizeof(Complex);
}

OneLevelAEC::~OneLevelAEC()
{
    delete pp;
}

int OneLevelAEC::numMics() const { return pp->nummics; }
int OneLevelAEC::numRefs() const { return pp->numrefs; }
int OneLevelAEC::numBins() const { return pp->numbins; }
int OneLevelAEC::delay() const { return 0; }
int OneLevelAEC::taps() const { return pp->taps; }

void OneLevelAEC::process(const ComplexMatrix* mic, const ComplexMatrix* ref, ComplexMatrix* nearend,
                          ComplexMatrix* echo)
{
    OneLevelAECPrivate* p = pp;
    VEXAL_ASSERT(mic->numRows() == numMics() && mic->numColumns() == numBins());
    VEXAL_ASSERT(ref->numRows() == numRefs() && ref->numColumns() == numBins());
    VEXAL_ASSERT(nearend->numRows() == numMics() && nearend->numColumns() == numBins());
    VEXAL_ASSERT(echo->numRows() == numMics() && echo->numColumns() == numBins());

    // The new reference block enters the history before filtering, so that echo arriving within
    // the same block can be modelled.
    p->hist->pushRowsFront(ref);
    BLAS::multiplyBins(p->filter.get(), p->hist.get(), echo);
    BLAS::subtract(mic, echo, nearend);
    // Takes mic and nearend but not echo, so echo keeps the plain filter estimate while the
    // weights below come from the guarded nearend.
    guardOutput(mic, nearend);

    // Blocks with a strong residual, such as those with near-end speech, get a small weight and
    // disturb the statistics less.
    residualWeights(nearend, p->forget->data(), true, p->weight->data());
    // Both covariance updates have to use the same history and weights; otherwise their product
    // would no longer be the least-squares filter.
    BLAS::updateCrossCovariance(p->forget.get(), p->crosscov.get(), p->weight.get(), mic, p->hist.get(),
                                p->crosscov.get());
    BLAS::updateInverseCovariance(p->forget.get(), p->invcov.get(), p->weight.get(), p->hist.get(),
                                  p->invcov.get());
    BLAS::scaleAboveTrace(p->invcov.get(), 10000.0f, 0.01f);
    // Solves for the filter anew from the statistics of this block; it is first applied in the
    // next call.
    BLAS::multiplyBins(p->crosscov.get(), p->invcov.get(), p->filter.get());
}

void OneLevelAEC::save(std::ostream&) const {}

void OneLevelAEC::load(std::istream&) {}

}  // namespace aec
}  // namespace vexal
