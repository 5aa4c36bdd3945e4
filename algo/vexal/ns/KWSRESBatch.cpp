/*
 * Filters each channel along time with taps derived from two covariances of its own recent blocks.
 * process stores the block, updates the running covariance, recomputes the taps once a background
 * exists and applies them only while the echo is loud enough. lock learns the background from
 * older blocks of the same history, either when a caller asks or when process sees the detector's
 * probability fall below 0.5. The detector is only read here, so the caller has to run it and keep
 * it alive. Views and work buffers are shared by the channels and re-aimed before use.
 */
#include "vexal/ns/KWSRESBatch.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Vector.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/ns/SuppressorLimits.h"
#include "vexal/ns/WienerTaps.h"
#include "vexal/util/Assert.h"
#include "vexal/util/MemoryBudget.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vexal {
namespace ns {

namespace {

constexpr int kHistory = 200;
constexpr int kDefaultKeyword = 75;
constexpr float kForget = 0.9f;
const float kLearn = 1.0f - kForget;  // 0.100000024 in single precision

}  // namespace

using TensorList = std::vector<std::unique_ptr<ComplexTensor3>>;

struct KWSRESBatchPrivate {
    int numchs;
    int numrefs;
    int numbins;
    int flen;
    float beta;
    mode::VADAlgorithm* vad;
    std::vector<float> lastProb;
    std::vector<char> armed;
    std::vector<int> counter;
    std::unique_ptr<ComplexTensor3> history;
    std::unique_ptr<ComplexTensor3> stack;   // view: flen rows of the history
    std::unique_ptr<ComplexMatrix> column;   // view: one channel of the stack
    TensorList running, background, inverse;
    std::unique_ptr<ComplexTensor3> work;
    std::unique_ptr<ComplexTensor3> product;
    std::unique_ptr<Vector> traces;
    std::unique_ptr<ComplexTensor3> filters;
    std::unique_ptr<ComplexMatrix> filterColumn;  // view
    // Set by a channel's first lock and not cleared afterwards; until then process leaves that
    // channel's taps alone.
    std::vector<char> valid;
};

KWSRESBatch::KWSRESBatch(int numchs, int numrefs, int numbins, int flen, float beta, mode::VADAlgorithm* vad)
    : pp(nullptr)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(numbins > 0);
    checkSuppressorSettings("vexal, KWSRESBatch", flen, kHistory, beta);
    const int L = flen < 1 ? 2 : flen;
    // Checked before any tensor is allocated, and with the length really used: an flen of 0 counts
    // as 2.
    checkSuppressorState("vexal, KWSRESBatch", numchs, numbins, L, stateBytes(numchs, numbins, L));
    std::unique_ptr<KWSRESBatchPrivate> p(new KWSRESBatchPrivate());
    p->numchs = numchs;
    p->numrefs = numrefs;
    p->numbins = numbins;
    p->flen = L;
    p->beta = beta;
    p->vad = vad;
    p->lastProb.assign(static_cast<size_t>(numchs), 0.0f);
    p->armed.assign(static_cast<size_t>(numchs), 0);
    p->counter.assign(static_cast<size_t>(numchs), 0);
    p->history.reset(new ComplexTensor3(kHistory, numchs, numbins));
    p->stack.reset(new ComplexTensor3(L, numchs, numbins, true));
    p->column.reset(new ComplexMatrix(L, numbins, true));
    for (int c = 0; c < numchs; ++c) {
        p->running.emplace_back(new ComplexTensor3(L, L, numbins));
        p->background.emplace_back(new ComplexTensor3(L, L, numbins));
        p->inverse.emplace_back(new ComplexTensor3(L, L, numbins));
        BLAS::addToDiagonal(p->inverse.back().get(), 1.0f);
    }
    p->work.reset(new ComplexTensor3(L, L, numbins));
    p->product.reset(new ComplexTensor3(L, L, numbins));
    p->traces.reset(new Vector(numbins));
    p->filters.reset(new ComplexTensor3(L, numchs, numbins));
    // A tap of 1 on the newest block passes the input through until the first lock lets process
    // compute other taps.
    for (int c = 0; c < numchs; ++c)
        for (int k = 0; k < numbins; ++k)
            p->filters->set(0, c, k, 1.0f, 0.0f);
    p->filterColumn.reset(new ComplexMatrix(L, numbins, true));
    p->valid.assign(static_cast<size_t>(numchs), 0);
    pp = p.release();
}

double KWSRESBatch::stateBytes(int numchs, int numbins, int flen)
{
    // Doubles keep the products from overflowing int. One channel with flen 2 needs 200 + 5 * 4 +
    // 2 = 222 complex values per padded bin, plus one float for the traces.
    const double c = numchs, l = flen < 1 ? 2 : flen, bins = paddedCount(numbins);
    // History, three covariances per channel, work and product, and the filters.
    return (kHistory * c + (3 * c + 2) * l * l + l * c) * bins * sizeof(Complex) + bins * sizeof(float);
}

KWSRESBatch::~KWSRESBatch()
{
    delete pp;
}

int KWSRESBatch::numChannels() const { return pp->numchs; }
int KWSRESBatch::numRefs() const { return pp->numrefs; }
int KWSRESBatch::numBins() const { return pp->numbins; }
int KWSRESBatch::delay() const { return 0; }
// The background from the last lock stays in use until the next lock updates it.
void KWSRESBatch::unlock(int) {}

void KWSRESBatch::lock(int n, const float* kwlen)
{
    KWSRESBatchPrivate* p = pp;
    VEXAL_ASSERT(n >= 0 && n < pp->numchs);
    int k = kDefaultKeyword;
    if (kwlen) {
        // A negative (or unreadable) length is no keyword at all: k = 0.
        const float v = *kwlen;
        // The length is cut to whole blocks and capped: 30.7 gives 30, 120 gives 75 and 0.5 gives
        // 0.
        k = v >= 1.0f ? (v < static_cast<float>(kDefaultKeyword) ? static_cast<int>(v) : kDefaultKeyword) : 0;
    }
    // Goes from the oldest blocks to the newer ones, so the latest weigh most. With flen 2 and k =
    // 30, i runs from 198 down to 30 and rows 0 to 29 stay out of the background.
    for (int i = kHistory - p->flen; i >= k; --i) {
        p->history->viewRows(i, p->stack.get());
        p->stack->viewColumnSlice(n, p->column.get());
        BLAS::updateCovariance(kForget, p->background[n].get(), kLearn, p->column.get(), p->background[n].get());
    }
    if (p->flen == 2)
        BLAS::invertHermitian2x2(1e-5f, p->background[n].get(), p->inverse[n].get());
    else
        BLAS::invertHermitian(1e-5f, p->background[n].get(), p->work.get(), p->inverse[n].get(), 0, p->numbins);
    p->valid[n] = 1;
}

void KWSRESBatch::process(ComplexMatrix* nearend, const ComplexMatrix*, const ComplexMatrix* echo)
{
    KWSRESBatchPrivate* p = pp;
    VEXAL_ASSERT(nearend->numRows() == numChannels() && nearend->numColumns() == numBins());
    VEXAL_ASSERT(echo->numRows() == numChannels() && echo->numColumns() == numBins());
    // Pushed before nearend is overwritten below, so both covariances are built from unfiltered
    // input.
    p->history->pushRowSliceFront(nearend);
    // lock leaves this view on older rows, so each call has to aim it at the newest flen blocks
    // again.
    p->history->viewRows(0, p->stack.get());
    for (int c = 0; c < p->numchs; ++c) {
        p->stack->viewColumnSlice(c, p->column.get());
        // Updated even without a background, so the running covariance already has a past when the
        // first lock comes.
        BLAS::updateCovariance(kForget, p->running[c].get(), kLearn, p->column.get(), p->running[c].get());
        if (!p->valid[c])
            continue;
        BLAS::multiplyBins(p->inverse[c].get(), p->running[c].get(), p->product.get());
        p->filters->viewColumnSlice(c, p->filterColumn.get());
        wienerTaps(p->product.get(), 0, p->beta, p->traces.get(), p->filterColumn.get());
    }
    // With weaker echo nearend stays as it came, although the taps above have still been updated.
    if (firstChannelEchoDb(echo) >= -45.0f)
        applyTimeTaps(p->filters.get(), p->stack.get(), nearend);

    if (!p->vad)
        return;
    // Only the outputs the detector has: in the full-suppression modes there
    // can be more channels (beams) than detector outputs.
    const int watched = std::min(p->numchs, p->vad->numOuts());
    for (int c = 0; c < watched; ++c) {
        const float prob = p->vad->binProb(c, 0);
        // A stretch opens at 0.5 and closes on the first block under it. For 0.2, 0.7, 0.8, 0.9,
        // 0.3 the counter reaches 3, and the last block calls lock with 3, which learns from row 3
        // and older.
        if (p->lastProb[c] < 0.5f && prob >= 0.5f) {
            p->armed[c] = 1;
            p->counter[c] = 0;
        } else if (p->lastProb[c] >= 0.5f && prob < 0.5f) {
            p->armed[c] = 0;
            const float fkwlen = static_cast<float>(p->counter[c]);
            lock(c, &fkwlen);
        }
        if (p->armed[c])
            ++p->counter[c];
        p->lastProb[c] = prob;
    }
}

// History, covariances and taps are not stored, so a new object has to learn its background again.
void KWSRESBatch::save(std::ostream&) const {}

void KWSRESBatch::load(std::istream&) {}

}  // namespace ns
}  // namespace vexal
