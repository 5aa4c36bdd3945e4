/*
 * Removes echo in two stages. The first treats the recent blocks of one bin as a time sequence,
 * transforms it, lets that bin's core adapt on the spectra, and turns the core's filter back into
 * block taps for the mixer. Only a share of the bins is refreshed per call, while the mixer
 * applies the taps of all bins to each block. The second stage runs a single core across the bins
 * on what the mixer's estimate left over. The output belongs to the previous block, which lets the
 * first stage use one reference block of look-ahead.
 */
#include "vexal/aec/TwoLevelAEC.h"

#include "vexal/aec/AECLimits.h"
#include "vexal/aec/AuxIVAAEC.h"
#include "vexal/aec/AuxIVAAECMono.h"
#include "vexal/aec/AuxIVAAECStereo.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/BlockMixer.h"
#include "vexal/transform/FFTWrapper.h"
#include "vexal/util/Assert.h"
#include "vexal/util/MemoryBudget.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vexal {
namespace aec {

using transform::FFTWrapper;
using transform::BlockMixer;
using transform::sqrtHannWindow;

namespace {

// The caller owns the result. coreBytes has to branch on the reference count in the same way, or
// the budget check would measure a different core.
AECCore* makeCore(int nummics, int numrefs, int numbins, float forget, bool perbin)
{
    if (numrefs == 1)
        return new AuxIVAAECMono(nummics, numbins, forget, perbin);
    if (numrefs == 2)
        return new AuxIVAAECStereo(nummics, numbins, forget, perbin);
    return new AuxIVAAEC(nummics, numrefs, numbins, forget, perbin);
}

// Bytes of state of the core makeCore builds: its forget and weight rows, then
// its covariances and filter.
double coreBytes(int nummics, int numrefs, double numbins)
{
    const double m = nummics, r = numrefs, points = paddedCount(numbins);
    const double rows = 2 * points * sizeof(float);
    if (numrefs == 1)  // cross powers, reference powers and filter
        return rows + m * points * (2 * sizeof(Complex) + sizeof(float));
    if (numrefs == 2)  // reference covariance and its inverse, cross-covariance and filter
        return rows + (8 + 4 * m) * points * sizeof(Complex);
    // inverse reference covariance, cross-covariance and filter
    return rows + (r * r + 2 * m * r) * points * sizeof(Complex);
}

}  // namespace

struct TwoLevelAECPrivate {
    int nummics;
    int numrefs;
    int numbins;
    int taps;  // a
    // Length of the second transform, in blocks: a power of two no smaller than twice the taps.
    int N;
    int binsperblock;
    std::unique_ptr<ComplexTensor3> history;
    std::unique_ptr<ComplexTensor3> refhistory;
    std::unique_ptr<ComplexVector> seq;
    // Owns no samples; it is pointed in turn at rows of the spectra and at fibers of a core's
    // filter.
    std::unique_ptr<ComplexVector> seqview;
    std::unique_ptr<ComplexMatrix> micspec;
    std::unique_ptr<ComplexMatrix> refspec;
    std::unique_ptr<Vector> window;
    std::unique_ptr<FFTWrapper> fft2;
    // Next bin to refresh; it carries over between calls so that the bins take turns.
    int cursor = 0;
    std::vector<std::unique_ptr<AECCore>> cores;
    std::unique_ptr<ComplexMatrix> corenear, coreecho;
    std::unique_ptr<ComplexTensor3> delayedmic;
    std::unique_ptr<ComplexTensor3> delayedref;
    std::unique_ptr<ComplexMatrix> prevmic, prevref;
    std::unique_ptr<ComplexMatrix> residual;
    std::unique_ptr<ComplexMatrix> firstecho;
    std::unique_ptr<BlockMixer> mixer;
    std::unique_ptr<AECCore> subbandcore;
};

TwoLevelAEC::TwoLevelAEC(int nummics, int numrefs, int numbins, int aflen) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 0);
    VEXAL_ASSERT(numrefs > 0);
    VEXAL_ASSERT(numbins > 0);
    checkFilterLength("vexal, TwoLevelAEC", aflen);
    const int M = nummics, R = numrefs, K = numbins;
    const int a = aflen > 0 ? aflen : 16;
    // A core per bin over the second level: many references at a long filter
    // would not fit the machine.
    requireStateBudget(stateBytes(M, R, K, aflen), "vexal, TwoLevelAEC",
                       "aec_power too large for %d references, %d mics and %d bins: %d", R, M, K, a);
    std::unique_ptr<TwoLevelAECPrivate> p(new TwoLevelAECPrivate());
    // The taps are read from the middle of the shifted response upwards, so half the transform has
    // to hold all of them. With 16 taps N is 32.
    const int N = std::max(FFTWrapper::nextPowOf2(2), FFTWrapper::nextPowOf2(2 * a));
    p->nummics = M;
    p->numrefs = R;
    p->numbins = K;
    p->taps = a;
    p->N = N;
    // With 320 bins, 20 are refreshed per call and each bin comes round every 16 blocks; for 16
    // taps that is half of the 32-block window.
    p->binsperblock = K / 16;
    p->history.reset(new ComplexTensor3(N, M, K));
    p->refhistory.reset(new ComplexTensor3(N, R, K));
    p->seq.reset(new ComplexVector(N));
    p->seqview.reset(new ComplexVector(N, true));
    p->micspec.reset(new ComplexMatrix(M, N));
    p->refspec.reset(new ComplexMatrix(R, N));
    p->window.reset(new Vector(N));
    sqrtHannWindow(p->window.get());
    p->fft2.reset(new FFTWrapper(N));
    // Each of these cores sees N transform points of one bin, whereas the subband core below sees
    // the K bins of one block.
    for (int b = 0; b < K; ++b)
        p->cores.emplace_back(makeCore(M, R, N, 0.99f, false));
    p->corenear.reset(new ComplexMatrix(M, N));
    p->coreecho.reset(new ComplexMatrix(M, N));
    p->delayedmic.reset(new ComplexTensor3(2, M, K));
    p->delayedref.reset(new ComplexTensor3(2, R, K));
    p->prevmic.reset(new ComplexMatrix(M, K, true));
    p->prevref.reset(new ComplexMatrix(R, K, true));
    p->residual.reset(new ComplexMatrix(M, K));
    p->firstecho.reset(new ComplexMatrix(M, K));
    p->mixer.reset(new BlockMixer(R, M, K, a + 1));
    p->subbandcore.reset(makeCore(M, R, K, 0.995f, true));
    pp = p.release();
}

double TwoLevelAEC::stateBytes(int nummics, int numrefs, int numbins, int aflen)
{
    // Resolves the filter length and transform size as the constructor does, and has to follow any
    // change to the buffers there. With one microphone, two references and 16 taps, the block-rate
    // part comes to 96 + 6 + 2 + 68 = 172 complex values per padded bin.
    const int a = aflen > 0 ? aflen : 16;
    const double n = std::max(FFTWrapper::nextPowOf2(2), FFTWrapper::nextPowOf2(2 * a));
    const double m = nummics, r = numrefs, bins = paddedCount(numbins), points = paddedCount(n);
    // Histories, delay lines, residual, first echo and the mixer's histories and filters.
    const double blocks = (n * (m + r) + 2 * (m + r) + 2 * m + (r + m * r) * (a + 1)) * bins * sizeof(Complex);
    // The second level's sequence, spectra, core outputs and window.
    const double transform = (1 + 3 * m + r) * points * sizeof(Complex) + points * sizeof(float);
    // One core of n points for each bin, plus the subband core over all the bins.
    return blocks + transform + numbins * coreBytes(nummics, numrefs, n) + coreBytes(nummics, numrefs, numbins);
}

TwoLevelAEC::~TwoLevelAEC()
{
    delete pp;
}

int TwoLevelAEC::numMics() const { return pp->nummics; }
int TwoLevelAEC::numRefs() const { return pp->numrefs; }
int TwoLevelAEC::numBins() const { return pp->numbins; }
// One block, because process subtracts the echo from the older slice of the two-block delay line.
int TwoLevelAEC::delay() const { return 1; }
int TwoLevelAEC::transformSize() const { return pp->N; }
int TwoLevelAEC::mixerTaps() const { return pp->taps + 1; }

void TwoLevelAEC::process(const ComplexMatrix* mic, const ComplexMatrix* ref, ComplexMatrix* nearend,
                          ComplexMatrix* echo)
{
    TwoLevelAECPrivate* p = pp;
    VEXAL_ASSERT(mic->numRows() == numMics() && mic->numColumns() == numBins());
    VEXAL_ASSERT(ref->numRows() == numRefs() && ref->numColumns() == numBins());
    VEXAL_ASSERT(nearend->numRows() == numMics() && nearend->numColumns() == numBins());
    VEXAL_ASSERT(echo->numRows() == numMics() && echo->numColumns() == numBins());
    const int M = p->nummics, R = p->numrefs, N = p->N;

    // The histories and delay lines advance together before anything reads them, so microphone and
    // reference slices with the same index belong to the same block.
    p->history->pushRowSliceBack(mic);
    p->delayedmic->pushRowSliceBack(mic);
    p->refhistory->pushRowSliceBack(ref);
    p->delayedref->pushRowSliceBack(ref);

    ComplexVector* seq = p->seq.get();
    for (int n = 0; n < p->binsperblock; ++n) {
        const int b = p->cursor;
        for (int m = 0; m < M; ++m) {
            p->history->getColumnFiber(m, b, seq);
            // Tapers the sequence before the transform to limit leakage between the points;
            // microphones and references need the same window for the filter between them to hold.
            BLAS::multiplyElements(p->window.get(), seq, seq);
            p->micspec->viewRow(m, p->seqview.get());
            p->fft2->complexForward(seq, p->seqview.get());
        }
        for (int r = 0; r < R; ++r) {
            p->refhistory->getColumnFiber(r, b, seq);
            BLAS::multiplyElements(p->window.get(), seq, seq);
            p->refspec->viewRow(r, p->seqview.get());
            p->fft2->complexForward(seq, p->seqview.get());
        }
        AECCore* core = p->cores[b].get();
        // Run for its filter alone: the near-end and echo spectra it writes are not used further.
        core->process(p->micspec.get(), p->refspec.get(), p->corenear.get(), p->coreecho.get());
        ComplexTensor3* filter = core->filter();
        for (int l = 0; l < M; ++l)
            for (int m = 0; m < R; ++m) {
                filter->viewFiber(l, m, p->seqview.get());
                p->fft2->complexInverse(p->seqview.get(), seq);
                // Moves lag zero to index N/2, so that the negative lags sit just below it.
                FFTWrapper::fftShift(seq);
                ComplexMatrix* taps = p->mixer->filter(l, m);
                // Tap 0 is lag -1, because the current reference is one block ahead of the
                // microphone block being cleaned. With N = 32 and 16 taps, indices 15 to 31 are
                // copied, which are lags -1 to 15.
                for (int t = 0; t <= p->taps; ++t)
                    taps->set(t, b, seq->get(N / 2 - 1 + t));
            }
        if (++p->cursor >= p->numbins)
            p->cursor = 0;
    }

    // Mixes after the refresh, so new taps already count in this block. It takes the current
    // reference, and tap 0 accounts for the block of look-ahead.
    p->mixer->mix(ref, p->firstecho.get());
    // Slice 0 is the older of the two blocks, the one this call outputs.
    p->delayedmic->viewRowSlice(0, p->prevmic.get());
    p->delayedref->viewRowSlice(0, p->prevref.get());
    BLAS::subtract(p->prevmic.get(), p->firstecho.get(), p->residual.get());
    // Takes the previous reference, since the residual belongs to the previous block; pairing it
    // with the current one would be a block off.
    p->subbandcore->process(p->residual.get(), p->prevref.get(), nearend, echo);
    // The subband core wrote just its own share, so the mixer's share is added to make echo the
    // total removed by both stages.
    BLAS::add(echo, p->firstecho.get(), echo);
}

void TwoLevelAEC::save(std::ostream&) const {}

void TwoLevelAEC::load(std::istream&) {}

}  // namespace aec
}  // namespace vexal
