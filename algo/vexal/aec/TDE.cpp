/*
 * Passes interleaved blocks through two delay lines, one for the microphones and one for the
 * references, and works out how long each should be. In estimating mode the summed channels fill a
 * hop, the hop is transformed at its last block, and its bins are worked into a smoothed
 * cross-spectrum during the next hop. The first block of the hop after that searches for the lag
 * and sets the delays. The heavy transforms fall in blocks that get no bins, which evens out the
 * load per call. A fixed offset skips all of this and sets the delays once, in the constructor.
 */
#include "vexal/aec/TDE.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/FFTWrapper.h"
#include "vexal/transform/MultiSTFT.h"
#include "vexal/util/Assert.h"
#include "vexal/util/DelayedBuffer.h"
#include "vexal/util/Error.h"
#include "vexal/util/Numeric.h"

#include <cmath>
#include <memory>
#include <vector>

namespace vexal {
namespace aec {

using transform::FFTWrapper;
using transform::MultiSTFT;

namespace {

const char* const kPrefix = "vexal, TDE";
constexpr int kDefaultFftSize = 65536;
// The largest multiple of 1920 (every block length of 0.01 to 0.04 s) not above 32768.
constexpr int kDefaultHop = 32640;
// Applied once per hop to each bin, so the cross-spectrum remembers about 100 hops, not 100
// blocks.
constexpr float kSmoothing = 0.99f;
constexpr float kMargin = 20.0f;

}  // namespace

struct TDEPrivate {
    int nummics;
    int numrefs;
    int blocksize;
    int fftsize;
    int hop;
    int numbins;
    std::unique_ptr<MultiSTFT> stft;
    std::unique_ptr<FFTWrapper> fft;
    std::unique_ptr<Matrix> hopBuffer;     // row 0 microphone sum, row 1 reference sum
    std::unique_ptr<ComplexMatrix> spectra;  // of the last analysed hop
    int blocksPerHop;
    int blockIndex;
    // Number of bins handled in each block of a hop; the entries add up to numbins.
    std::vector<int> bands;
    int nextBin;
    // Sum of the squared cross-spectrum magnitudes over one hop, tested and cleared at the first
    // block of the next.
    float energy;
    std::unique_ptr<ComplexVector> cross;
    std::unique_ptr<ComplexVector> phat;
    std::unique_ptr<Vector> correlation;
    float offset;
    bool fixed;
    std::unique_ptr<DelayedBuffer> micDelay;
    std::unique_ptr<DelayedBuffer> refDelay;
};

TDE::TDE(int nummics, int numrefs, int blocksize, int maxoffset, int refoffset) : pp(nullptr)
{
    // Reachable from a configuration (time-delay estimation on, no references),
    // so refused rather than asserted.
    if (nummics <= 0 || numrefs <= 0)
        raiseError(kPrefix, "Microphones and references required: %d, %d", nummics, numrefs);
    VEXAL_ASSERT(blocksize > 0);

    std::unique_ptr<TDEPrivate> p(new TDEPrivate());
    p->nummics = nummics;
    p->numrefs = numrefs;
    p->blocksize = blocksize;
    if (maxoffset < 1) {
        p->fftsize = kDefaultFftSize;
        p->hop = kDefaultHop;
    } else {
        // The hop is the largest multiple of the block size that fits in half the transform. A
        // maxoffset of 1000 with blocks of 160 gives a span of 2000, a transform of 2048 and a hop
        // of 960, which is 6 blocks.
        const int span = 2 * (maxoffset > blocksize ? maxoffset : blocksize);
        p->fftsize = FFTWrapper::nextPowOf2(span);
        p->hop = blocksize * (p->fftsize / 2 / blocksize);
    }
    p->blocksPerHop = p->hop / blocksize;
    p->fixed = refoffset != 0;
    // The estimator spreads a hop's bins over all blocks but the first and the last.
    if (!p->fixed && p->blocksPerHop < 3)
        raiseError(kPrefix, "Max offset too small for the block size: %d, %d", maxoffset, blocksize);
    p->numbins = p->fftsize / 2 + 1;

    p->stft.reset(new MultiSTFT(2, p->hop, p->fftsize));
    p->fft.reset(new FFTWrapper(p->fftsize));
    p->hopBuffer.reset(new Matrix(2, p->hop));
    p->spectra.reset(new ComplexMatrix(2, p->numbins));
    p->blockIndex = 0;
    p->bands.assign(static_cast<size_t>(p->blocksPerHop), 0);
    p->nextBin = 0;
    p->energy = 0.0f;
    p->cross.reset(new ComplexVector(p->numbins));
    p->phat.reset(new ComplexVector(p->numbins));
    p->correlation.reset(new Vector(p->fftsize));
    p->offset = 0.0f;
    // The capacity of half a transform matches the limit to which applyOffset clips the delays.
    p->micDelay.reset(new DelayedBuffer(nummics, p->fftsize / 2));
    p->refDelay.reset(new DelayedBuffer(numrefs, p->fftsize / 2));
    if (!p->fixed)
        bandSizes(p->numbins, p->blocksPerHop, p->bands.data());
    // applyOffset works through pp, so the state has to be in place before a fixed offset is
    // applied.
    pp = p.release();
    if (pp->fixed) {
        pp->offset = static_cast<float>(refoffset);
        applyOffset();
    }
}

TDE::~TDE()
{
    delete pp;
}

int TDE::fftSize() const
{
    return pp->fftsize;
}

int TDE::hopSize() const
{
    return pp->hop;
}

float TDE::offset() const
{
    return pp->offset;
}

// Carries the fractional share from block to block and adds a bin whenever it reaches 1. With 11
// bins and 6 blocks the share is 2.75, and the result is 0, 2, 3, 3, 3, 0.
void TDE::bandSizes(int numbins, int blocksPerHop, int* bands)
{
    VEXAL_ASSERT(blocksPerHop >= 3);
    const int m = blocksPerHop - 2;
    const int base = numbins / m;
    const float frac = static_cast<float>(numbins) / static_cast<float>(m) - static_cast<float>(base);
    float acc = 0.0f;
    int total = 0;
    for (int i = 1; i <= blocksPerHop - 3; ++i) {
        bands[i] = base;
        acc += frac;
        if (acc >= 1.0f) {
            bands[i] += 1;
            acc -= 1.0f;
        }
        total += bands[i];
    }
    // Takes whatever is left, so the total is exact even if the float carry rounds. With 3 blocks
    // per hop the loop does not run and this entry gets all the bins.
    bands[blocksPerHop - 2] = numbins - total;
    bands[0] = 0;
    bands[blocksPerHop - 1] = 0;
}

void TDE::process(const float* in, float* out)
{
    const int nummics = pp->nummics;
    const int numrefs = pp->numrefs;
    const int numchs = nummics + numrefs;
    const int blocksize = pp->blocksize;

    if (pp->fixed) {
        for (int p = 0; p < blocksize; ++p) {
            const float* frame = in + static_cast<size_t>(p) * numchs;
            float* dest = out + static_cast<size_t>(p) * numchs;
            pp->micDelay->process(frame, dest);
            pp->refDelay->process(frame + nummics, dest + nummics);
        }
        return;
    }

    float* micSum = pp->hopBuffer->data()[0] + static_cast<size_t>(pp->blockIndex) * blocksize;
    float* refSum = pp->hopBuffer->data()[1] + static_cast<size_t>(pp->blockIndex) * blocksize;
    for (int p = 0; p < blocksize; ++p) {
        const float* frame = in + static_cast<size_t>(p) * numchs;
        float* dest = out + static_cast<size_t>(p) * numchs;
        // Both sums are read before the delay lines write dest, because out may be in. Since they
        // come from undelayed input, the estimated lag is absolute and not a correction to the
        // delay in force.
        float sm = 0.0f;
        for (int c = 0; c < nummics; ++c)
            sm += frame[c];
        float sr = 0.0f;
        for (int c = 0; c < numrefs; ++c)
            sr += frame[nummics + c];
        micSum[p] = sm;
        refSum[p] = sr;
        pp->micDelay->process(frame, dest);
        pp->refDelay->process(frame + nummics, dest + nummics);
    }

    // The bands of the previous hop have covered all the bins by now, so the phase spectrum is
    // complete.
    if (pp->blockIndex == 0) {
        const float level = powerToDb(pp->energy / static_cast<float>(pp->numbins));
        // If the mean squared magnitude is too low, the hop is taken as too quiet to judge and the
        // earlier offset and delays stay.
        if (level >= 0.0f) {
            pp->offset = estimateLag();
            applyOffset();
        }
        pp->energy = 0.0f;
    }

    const Complex* x = pp->spectra->data()[0];
    const Complex* r = pp->spectra->data()[1];
    Complex* c = pp->cross->data();
    Complex* ph = pp->phat->data();
    const float w = 1.0f - kSmoothing;
    const int end = pp->nextBin + pp->bands[pp->blockIndex];
    for (int k = pp->nextBin; k < end; ++k) {
        // Averages conj(x) * r. This order of conjugation sets the sign of the lag, so swapping
        // the operands would make applyOffset delay the wrong side.
        c[k].re = kSmoothing * c[k].re + w * (x[k].re * r[k].re + x[k].im * r[k].im);
        c[k].im = kSmoothing * c[k].im + w * (x[k].re * r[k].im - x[k].im * r[k].re);
        const float e = c[k].re * c[k].re + c[k].im * c[k].im;
        pp->energy += e;
        const float m = std::sqrt(e);
        // Keeps the phase and drops the level, so strong bins do not dominate the peak: 3 + 4i
        // becomes 0.6 + 0.8i. A bin with almost no magnitude has no reliable phase and contributes
        // zero.
        if (m < 1e-6f)
            ph[k] = Complex{0.0f, 0.0f};
        else
            ph[k] = Complex{c[k].re / m, c[k].im / m};
    }
    pp->nextBin = end;
    pp->blockIndex += 1;

    // New spectra replace the old ones only after the last band has been read, so one pass over
    // the bins sees a single hop.
    if (pp->blockIndex == pp->blocksPerHop) {
        pp->stft->analyze(pp->hopBuffer.get(), pp->spectra.get());
        pp->blockIndex = 0;
        pp->nextBin = 0;
    }
}

// Index of the largest positive value of the phase-transform correlation, as a
// signed lag: a microphone sum that is the reference sum delayed by D gives -D.
float TDE::estimateLag()
{
    pp->fft->realInverse(pp->phat.get(), pp->correlation.get());
    const float* corr = pp->correlation->data();
    int lag = 0;
    // Starting from zero with a strict comparison gives lag 0 when no value is positive, and the
    // lowest index on a tie.
    float best = 0.0f;
    for (int i = 0; i < pp->fftsize; ++i) {
        if (corr[i] > best) {
            best = corr[i];
            lag = i;
        }
    }
    // The upper half of the circular correlation holds negative lags: index 1748 of 2048 becomes
    // -300, while index 1024 stays positive.
    if (lag > pp->fftsize / 2)
        lag -= pp->fftsize;
    return static_cast<float>(lag);
}

// Delays one side and resets the other to zero, which clears an earlier delay on the opposite
// side. An estimate of -300 becomes -280 with the margin, so the references wait 280 samples and
// still lead by 20; an estimate of 50 delays the microphones by 70. A fixed offset is applied
// without the margin.
void TDE::applyOffset()
{
    float x = pp->offset;
    if (!pp->fixed)
        x += kMargin;
    const float limit = static_cast<float>(pp->fftsize / 2);
    if (x > 0.0f) {
        pp->micDelay->setDelay(static_cast<int>(x < limit ? x : limit));
        pp->refDelay->setDelay(0);
    } else if (x < 0.0f) {
        pp->micDelay->setDelay(0);
        pp->refDelay->setDelay(static_cast<int>(-x < limit ? -x : limit));
    } else {
        pp->micDelay->setDelay(0);
        pp->refDelay->setDelay(0);
    }
}

}  // namespace aec
}  // namespace vexal
