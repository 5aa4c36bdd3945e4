/*
 * Reduces residual echo with a separate filter along time for each channel and bin. Each block
 * enters the near-end and echo stacks; if the echo is loud enough, every channel updates its
 * near-end covariance and its echo statistics, multiplies the inverse echo covariance by the
 * near-end one and turns the product into taps. Only after all channels have taps does
 * applyTimeTaps overwrite the near end. The inverse, product and traces are scratch shared by the
 * channels, so each channel must finish with them before the next starts.
 */
#include "vexal/ns/PWFRES.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Vector.h"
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

struct PWFRESPrivate {
    int numchs;
    int numrefs;
    int numbins;
    int L;
    float beta;
    std::unique_ptr<ComplexTensor3> nearends;
    std::unique_ptr<ComplexTensor3> echoes;
    std::unique_ptr<ComplexMatrix> taps;  // view: one channel's L-block vectors
    TensorList covs;
    // Holds plain echo covariances when L is 2, but recursively updated inverses for any other
    // length.
    TensorList echoCovs;
    std::unique_ptr<ComplexTensor3> inverse;
    std::unique_ptr<ComplexTensor3> product;
    std::unique_ptr<Vector> traces;
    std::unique_ptr<ComplexTensor3> filters;
    std::unique_ptr<ComplexMatrix> filterColumn;  // view: one channel's taps
};

PWFRES::PWFRES(int numchs, int numrefs, int numbins, int flen, float beta) : pp(nullptr)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(numrefs > 0);
    VEXAL_ASSERT(numbins > 0);
    checkSuppressorSettings("vexal, PWFRES", flen, kMaxSuppressorBlocks, beta);
    // The length is resolved before the budget check, so a setting of 0 is charged for the two
    // blocks it really uses.
    const int L = flen < 1 ? 2 : flen;
    checkSuppressorState("vexal, PWFRES", numchs, numbins, L, stateBytes(numchs, numbins, L));
    std::unique_ptr<PWFRESPrivate> p(new PWFRESPrivate());
    p->numchs = numchs;
    p->numrefs = numrefs;
    p->numbins = numbins;
    p->L = L;
    p->beta = beta;
    p->nearends.reset(new ComplexTensor3(L, numchs, numbins));
    p->echoes.reset(new ComplexTensor3(L, numchs, numbins));
    p->taps.reset(new ComplexMatrix(L, numbins, true));
    for (int c = 0; c < numchs; ++c) {
        p->covs.emplace_back(new ComplexTensor3(L, L, numbins));
        p->echoCovs.emplace_back(new ComplexTensor3(L, L, numbins));
        // Only the recursive inverse needs a large starting diagonal; with L at 2 the tensor is a
        // covariance and starts without one.
        if (L != 2)
            BLAS::addToDiagonal(p->echoCovs.back().get(), 100000.0f);
    }
    p->inverse.reset(new ComplexTensor3(L, L, numbins));
    p->product.reset(new ComplexTensor3(L, L, numbins));
    p->traces.reset(new Vector(numbins));
    p->filters.reset(new ComplexTensor3(L, numchs, numbins));
    p->filterColumn.reset(new ComplexMatrix(L, numbins, true));
    pp = p.release();
}

double PWFRES::stateBytes(int numchs, int numbins, int flen)
{
    // One channel with two blocks needs 6 + 16 = 22 complex values per padded bin, plus one float
    // for the trace. A new tensor in the constructor must be added here too.
    const double c = numchs, l = flen < 1 ? 2 : flen, bins = paddedCount(numbins);
    // Near-end and echo stacks, two covariances per channel, inverse and product, and the filters.
    return (3 * l * c + (2 * c + 2) * l * l) * bins * sizeof(Complex) + bins * sizeof(float);
}

PWFRES::~PWFRES()
{
    delete pp;
}

int PWFRES::numChannels() const { return pp->numchs; }
int PWFRES::numRefs() const { return pp->numrefs; }
int PWFRES::numBins() const { return pp->numbins; }
int PWFRES::delay() const { return 0; }
void PWFRES::lock(int, const float*) {}
void PWFRES::unlock(int) {}

void PWFRES::process(ComplexMatrix* nearend, const ComplexMatrix*, const ComplexMatrix* echo)
{
    PWFRESPrivate* p = pp;
    VEXAL_ASSERT(nearend->numRows() == numChannels() && nearend->numColumns() == numBins());
    VEXAL_ASSERT(echo->numRows() == numChannels() && echo->numColumns() == numBins());
    p->nearends->pushRowSliceFront(nearend);
    p->echoes->pushRowSliceFront(echo);
    // The stacks are pushed before this return, so their history has no gaps when echo comes back;
    // the near end, statistics and filters stay as they were.
    if (firstChannelEchoDb(echo) < -45.0f)
        return;

    // A trace of at least 100000 bounds the recursive inverse.
    const float bound = std::nextafter(100000.0f, 0.0f);
    for (int i = 0; i < p->numchs; ++i) {
        p->nearends->viewColumnSlice(i, p->taps.get());
        BLAS::updateCovariance(0.2f, p->covs[i].get(), 0.8f, p->taps.get(), p->covs[i].get());
        // The same view now moves from the near end to the echo, so the near-end covariance must
        // already be updated.
        p->echoes->viewColumnSlice(i, p->taps.get());
        const ComplexTensor3* echoInverse = p->echoCovs[i].get();
        if (p->L == 2) {
            BLAS::updateCovariance(0.2f, p->echoCovs[i].get(), 0.8f, p->taps.get(), p->echoCovs[i].get());
            // Inverts into separate storage, because the covariance itself must survive for the
            // next block's recursion.
            BLAS::invertHermitian2x2(1e-5f, p->echoCovs[i].get(), p->inverse.get());
            echoInverse = p->inverse.get();
        } else {
            BLAS::updateInverseCovariance(0.2f, p->echoCovs[i].get(), 0.8f, p->taps.get(), p->echoCovs[i].get());
            BLAS::scaleAboveTrace(p->echoCovs[i].get(), bound, 0.01f);
        }
        BLAS::multiplyBins(echoInverse, p->covs[i].get(), p->product.get());
        p->filters->viewColumnSlice(i, p->filterColumn.get());
        // Column 0 selects the newest block as the one to estimate, matching stacks that are
        // pushed at the front.
        wienerTaps(p->product.get(), 0, p->beta, p->traces.get(), p->filterColumn.get());
    }
    applyTimeTaps(p->filters.get(), p->nearends.get(), nearend);
}

void PWFRES::save(std::ostream&) const {}

void PWFRES::load(std::istream&) {}

}  // namespace ns
}  // namespace vexal
