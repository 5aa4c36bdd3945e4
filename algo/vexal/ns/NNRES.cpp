/*
 * Splits each channel by its mask into a speech and a residual part, and filters the mixture along
 * time with taps computed from the two. process feeds the predictors, moves the stacks X, S and N
 * on by one block and returns early when the echo is weak. Otherwise it updates the speech
 * covariance and the inverse residual covariance, turns their product into taps and applies these
 * to X, with the result going to nearend. The stacks must move together, so that a row means the
 * same block in each.
 */
#include "vexal/ns/NNRES.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Vector.h"
#include "vexal/ns/MaskFeatures.h"
#include "vexal/ns/MaskPredictor.h"
#include "vexal/ns/SuppressorLimits.h"
#include "vexal/ns/WienerTaps.h"
#include "vexal/util/Assert.h"
#include "vexal/util/MemoryBudget.h"

#include <cmath>
#include <memory>
#include <vector>

namespace vexal {
namespace ns {

using TensorList = std::vector<std::unique_ptr<ComplexTensor3>>;

struct NNRESPrivate {
    int numchs;
    int numrefs;
    int numbins;
    int flen;
    float beta;
    std::vector<std::unique_ptr<MaskPredictor>> predictors;
    std::vector<float> features;
    std::unique_ptr<ComplexTensor3> history;
    std::unique_ptr<ComplexMatrix> current;  // view: the block the masks belong to
    std::unique_ptr<ComplexTensor3> X, S, N;
    TensorList speechCov, residualInv;
    std::unique_ptr<ComplexTensor3> product;
    std::unique_ptr<ComplexMatrix> column;  // view
    std::unique_ptr<Vector> traces;
    std::unique_ptr<ComplexTensor3> filters;
};

NNRES::NNRES(int numchs, int numrefs, int flen, float beta, const char* modelBase) : pp(nullptr)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(numrefs > 0);
    checkSuppressorSettings("vexal, NNRES", flen, kMaxSuppressorBlocks, beta);
    std::unique_ptr<NNRESPrivate> p(new NNRESPrivate());
    const int L = flen < 1 ? 2 : flen;
    p->numchs = numchs;
    p->numrefs = numrefs;
    p->flen = L;
    p->beta = beta;
    for (int c = 0; c < numchs; ++c)
        p->predictors.emplace_back(new MaskPredictor(modelBase, 1, 1, "default", 50));
    // The bin count is known only once a predictor exists, so the predictors are built before the
    // state size is checked and the tensors are allocated.
    const int K = p->predictors[0]->outputDimension();
    checkSuppressorState("vexal, NNRES", numchs, K, L, stateBytes(numchs, K, L));
    p->numbins = K;
    p->features.assign(static_cast<size_t>(K) * (numrefs + 2), 0.0f);
    p->history.reset(new ComplexTensor3(p->predictors[0]->delayBlocks() + 1, numchs, K));
    p->current.reset(new ComplexMatrix(numchs, K, true));
    p->X.reset(new ComplexTensor3(L, numchs, K));
    p->S.reset(new ComplexTensor3(L, numchs, K));
    p->N.reset(new ComplexTensor3(L, numchs, K));
    for (int c = 0; c < numchs; ++c) {
        p->speechCov.emplace_back(new ComplexTensor3(L, L, K));
        p->residualInv.emplace_back(new ComplexTensor3(L, L, K));
        // Equals the inverse of 0.00001 times the identity, a tiny residual to start from.
        BLAS::addToDiagonal(p->residualInv.back().get(), 100000.0f);
    }
    p->product.reset(new ComplexTensor3(L, L, K));
    p->column.reset(new ComplexMatrix(L, K, true));
    p->traces.reset(new Vector(K));
    p->filters.reset(new ComplexTensor3(L, numchs, K));
    pp = p.release();
}

double NNRES::stateBytes(int numchs, int numbins, int flen)
{
    // One channel with flen 2 needs 1 + 8 + 3 * 4 = 21 complex values per padded bin, plus one
    // float for the traces.
    const double c = numchs, l = flen < 1 ? 2 : flen, bins = paddedCount(numbins);
    // History, the three stacks, two covariances per channel, product, and the filters.
    return (c + 4 * l * c + (2 * c + 1) * l * l) * bins * sizeof(Complex) + bins * sizeof(float);
}

NNRES::~NNRES()
{
    delete pp;
}

int NNRES::numChannels() const { return pp->numchs; }
int NNRES::numRefs() const { return pp->numrefs; }
int NNRES::numBins() const { return pp->numbins; }
int NNRES::delay() const { return pp->predictors[0]->delayBlocks(); }
void NNRES::lock(int, const float*) {}
void NNRES::unlock(int) {}

void NNRES::process(ComplexMatrix* nearend, const ComplexMatrix* ref, const ComplexMatrix* echo)
{
    NNRESPrivate* p = pp;
    VEXAL_ASSERT(nearend->numRows() == numChannels() && nearend->numColumns() == numBins());
    VEXAL_ASSERT(ref->numRows() == numRefs() && ref->numColumns() == numBins());
    VEXAL_ASSERT(echo->numRows() == numChannels() && echo->numColumns() == numBins());
    const int K = p->numbins;
    feedMaskPredictors(nearend, ref, echo, p->features.data(), p->predictors);
    // New blocks enter at the back, so row 0 is the oldest kept. With a delay of 0 there is a
    // single row, the block just pushed.
    p->history->pushRowSliceBack(nearend);
    p->history->viewRowSlice(0, p->current.get());
    p->X->pushRowSliceFront(p->current.get());
    p->S->rotateRowsDown();
    p->N->rotateRowsDown();
    for (int c = 0; c < p->numchs; ++c) {
        const Vector* m = p->predictors[c]->mask();
        for (int k = 0; k < K; ++k) {
            const Complex x = p->current->get(c, k);
            const float g = m->get(k);
            // The two parts add up to the input: a mask value of 0.25 sends a quarter to S and
            // three quarters to N.
            p->S->set(0, c, k, g * x.re, g * x.im);
            p->N->set(0, c, k, (1.0f - g) * x.re, (1.0f - g) * x.im);
        }
    }
    // Returning only after the stacks have moved keeps their rows consecutive; covariances and
    // taps stay as they were and nearend passes unchanged.
    if (firstChannelEchoDb(echo) < -45.0f)
        return;

    // This is 999999.9375, the largest float below 1e6, so a trace of exactly 1e6 already lies
    // above the bound.
    const float bound = std::nextafter(1.0e6f, 0.0f);
    for (int c = 0; c < p->numchs; ++c) {
        // One view serves S, N and then the filters, so each step must finish before the next
        // re-aims it.
        p->S->viewColumnSlice(c, p->column.get());
        // These weights forget fast: a block counts 0.8 now, 0.16 after the next update and 0.032
        // after the one following.
        BLAS::updateCovariance(0.2f, p->speechCov[c].get(), 0.8f, p->column.get(), p->speechCov[c].get());
        p->N->viewColumnSlice(c, p->column.get());
        BLAS::updateInverseCovariance(0.2f, p->residualInv[c].get(), 0.8f, p->column.get(), p->residualInv[c].get());
        // With hardly any residual the inverse grows about fivefold per update (1 / 0.2), so it is
        // scaled down once its trace gets too large.
        BLAS::scaleAboveTrace(p->residualInv[c].get(), bound, 0.01f);
        BLAS::multiplyBins(p->residualInv[c].get(), p->speechCov[c].get(), p->product.get());
        p->filters->viewColumnSlice(c, p->column.get());
        wienerTaps(p->product.get(), 0, p->beta, p->traces.get(), p->column.get());
    }
    // The taps were recomputed just above for each channel, so they need no pass-through start.
    applyTimeTaps(p->filters.get(), p->X.get(), nearend);
}

void NNRES::save(std::ostream&) const {}

void NNRES::load(std::istream&) {}

}  // namespace ns
}  // namespace vexal
