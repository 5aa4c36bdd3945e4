/*
 * Removes late reverberation by predicting the previous block from older ones and subtracting the
 * prediction. Each process call files the new block into several histories, lets resolve refit the
 * block filter for the next few bins, filters x(n-2) to predict x(n-1), and hands the remainder to
 * a single-tap predictor fed with x(n-3). resolve works per bin along time: it transforms the last
 * e blocks, adapts that bin's predictor, and turns its coefficients back into taps of the shared
 * DRFilter.
 */
#include "vexal/dr/TwoLevelDR.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/dr/AuxIVADR.h"
#include "vexal/dr/DRFilter.h"
#include "vexal/transform/FFTWrapper.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"
#include "vexal/util/MemoryBudget.h"

#include <algorithm>
#include <vector>

namespace vexal {
namespace dr {

using transform::FFTWrapper;
using transform::sqrtHannWindow;

namespace {

const int kMaxTaps = 256;

}  // namespace

struct TwoLevelDRPrivate {
    int numchs = 0;
    int numbins = 0;
    int aflen = 0;
    int size = 0;  // second-level FFT size e
    int step = 0;
    // Last three input blocks, oldest first, so slice 0 is x(n-2) once x(n) has been pushed.
    ComplexTensor3* shortHistory = nullptr;
    // Last e input blocks; sequenceY holds the same signal two blocks older, and resolve predicts
    // the first from the second.
    ComplexTensor3* sequenceX = nullptr;
    ComplexTensor3* sequenceY = nullptr;
    ComplexVector* work = nullptr;
    ComplexVector* lags = nullptr;
    // A view without storage of its own, aimed at a row of spectraX or spectraY before each
    // transform.
    ComplexVector* spectrumRow = nullptr;
    ComplexMatrix* spectraX = nullptr;
    ComplexMatrix* spectraY = nullptr;
    Vector* window = nullptr;
    FFTWrapper* fft = nullptr;
    // Next bin to refit; it carries over between blocks and wraps at numbins.
    int current = 0;
    std::vector<AuxIVADR*> predictors;
    ComplexTensor3* inputPair = nullptr;
    ComplexTensor3* delayedPair = nullptr;
    ComplexMatrix* first = nullptr;
    ComplexMatrix* second = nullptr;
    ComplexMatrix* output = nullptr;
    DRFilter* filter = nullptr;
    AuxIVADR* firstLevel = nullptr;
};

// Both refusals come before the first allocation, so they leave nothing to free. The range check
// also has to precede stateBytes, which expects an aflen within the limits.
TwoLevelDR::TwoLevelDR(int numchs, int numbins, int aflen) : pp(nullptr)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(numbins > 0);
    if (aflen < 0 || aflen > kMaxTaps)
        raiseError("vexal, TwoLevelDR", "Taps out of [0, %d]: %d", kMaxTaps, aflen);
    // A predictor per bin over the second level, for every channel.
    requireStateBudget(stateBytes(numchs, numbins, aflen), "vexal, TwoLevelDR",
                       "dr_power too large for %d mics and %d bins: %d", numchs, numbins, aflen == 0 ? 16 : aflen);
    pp = new TwoLevelDRPrivate();
    pp->numchs = numchs;
    pp->numbins = numbins;
    pp->aflen = aflen == 0 ? 16 : aflen;
    const int a = FFTWrapper::nextPowOf2(2), b = FFTWrapper::nextPowOf2(2 * pp->aflen);
    pp->size = a > b ? a : b;
    // With 160 bins, 10 are refitted per block, so a full pass takes 16 blocks.
    pp->step = numbins / 16;
    const int e = pp->size;
    pp->shortHistory = new ComplexTensor3(3, numchs, numbins);
    pp->sequenceX = new ComplexTensor3(e, numchs, numbins);
    pp->sequenceY = new ComplexTensor3(e, numchs, numbins);
    pp->work = new ComplexVector(e);
    pp->lags = new ComplexVector(e);
    pp->spectrumRow = new ComplexVector(e, true);
    pp->spectraX = new ComplexMatrix(numchs, e);
    pp->spectraY = new ComplexMatrix(numchs, e);
    pp->window = new Vector(e);
    sqrtHannWindow(pp->window);
    pp->fft = new FFTWrapper(e);
    // One predictor per bin, with channels as its rows and the e second-level points as its bins.
    // perbin is false, so each channel gets a single weight across the spectrum; the first-level
    // predictor below weights each bin by itself.
    for (int f = 0; f < numbins; ++f)
        pp->predictors.push_back(new AuxIVADR(numchs, e, 0.99f, false));
    pp->inputPair = new ComplexTensor3(2, numchs, numbins);
    pp->delayedPair = new ComplexTensor3(2, numchs, numbins);
    pp->first = new ComplexMatrix(numchs, numbins, true);
    pp->second = new ComplexMatrix(numchs, numbins, true);
    pp->output = new ComplexMatrix(numchs, numbins);
    // One tap more than aflen, because resolve fills m = 0 to aflen inclusive.
    pp->filter = new DRFilter(numchs, numbins, pp->aflen + 1);
    pp->firstLevel = new AuxIVADR(numchs, numbins, 0.995f, true);
}

// Mirrors the constructor's allocations and must change with them. For aflen 16 and e = 32 the
// block count per channel is 3 + 64 + 4 + 1 + 34 = 106. Views such as first, second and
// spectrumRow own no samples and are left out.
double TwoLevelDR::stateBytes(int numchs, int numbins, int aflen)
{
    const int taps = aflen == 0 ? 16 : aflen;
    const double e = std::max(FFTWrapper::nextPowOf2(2), FFTWrapper::nextPowOf2(2 * taps));
    const double c = numchs, bins = paddedCount(numbins), points = paddedCount(e);
    // Short history, the two block sequences, the pairs, output and the block filter.
    const double blocks = c * (3 + 2 * e + 4 + 1 + 2 * (taps + 1)) * bins * sizeof(Complex);
    // The second level's work rows, spectra and window.
    const double transform = (2 + 2 * c) * points * sizeof(Complex) + points * sizeof(float);
    return blocks + transform + numbins * AuxIVADR::stateBytes(numchs, e) + AuxIVADR::stateBytes(numchs, numbins);
}

TwoLevelDR::~TwoLevelDR()
{
    for (AuxIVADR* p : pp->predictors)
        delete p;
    delete pp->shortHistory;
    delete pp->sequenceX;
    delete pp->sequenceY;
    delete pp->work;
    delete pp->lags;
    delete pp->spectrumRow;
    delete pp->spectraX;
    delete pp->spectraY;
    delete pp->window;
    delete pp->fft;
    delete pp->inputPair;
    delete pp->delayedPair;
    delete pp->first;
    delete pp->second;
    delete pp->output;
    delete pp->filter;
    delete pp->firstLevel;
    delete pp;
}

int TwoLevelDR::numChannels() const
{
    return pp->numchs;
}

int TwoLevelDR::numBins() const
{
    return pp->numbins;
}

int TwoLevelDR::delay() const
{
    // process builds its output from x(n-1), not from the block just passed in.
    return 1;
}

// Refits all channels of one bin. The sequences must already contain the current block, and only
// the predictor's coefficients are kept: the error it leaves in spectraX is overwritten by the
// next call.
void TwoLevelDR::resolve(int bin)
{
    const int e = pp->size, half = e / 2;
    const float* w = pp->window->data();
    for (int c = 0; c < pp->numchs; ++c) {
        const ComplexTensor3* sources[2] = {pp->sequenceX, pp->sequenceY};
        ComplexMatrix* targets[2] = {pp->spectraX, pp->spectraY};
        for (int s = 0; s < 2; ++s) {
            sources[s]->getColumnFiber(c, bin, pp->work);
            Complex* v = pp->work->data();
            // Tapers the ends of the time sequence, since the FFT treats it as periodic and a jump
            // at the seam would leak across the spectrum.
            for (int i = 0; i < e; ++i) {
                v[i].re *= w[i];
                v[i].im *= w[i];
            }
            targets[s]->viewRow(c, pp->spectrumRow);
            pp->fft->complexForward(pp->work, pp->spectrumRow);
        }
    }
    AuxIVADR* predictor = pp->predictors[static_cast<size_t>(bin)];
    predictor->process(pp->spectraX, pp->spectraY);
    ComplexMatrix* g = predictor->filter();
    for (int c = 0; c < pp->numchs; ++c) {
        g->getRow(c, pp->work);
        pp->fft->complexInverse(pp->work, pp->lags);
        FFTWrapper::fftShift(pp->lags);
        ComplexMatrix* taps = pp->filter->filter(c);
        // After the shift, lag 0 sits at index half, so tap m takes lag m - 1. The fit maps x(n-2)
        // to x(n), whereas the block filter maps x(n-2) to x(n-1), one block less, hence the -1.
        // With e = 32 and aflen = 16 the indices run from 15 to 31.
        for (int m = 0; m <= pp->aflen; ++m)
            taps->set(m, bin, pp->lags->get(half + m - 1));
    }
}

void TwoLevelDR::process(ComplexMatrix* data)
{
    VEXAL_ASSERT(data->numRows() == numChannels() && data->numColumns() == numBins());
    // The three histories must take the new block before first is aimed at x(n-2), which then
    // feeds the delayed sequence and pair.
    pp->sequenceX->pushRowSliceBack(data);
    pp->inputPair->pushRowSliceBack(data);
    pp->shortHistory->pushRowSliceBack(data);
    pp->shortHistory->viewRowSlice(0, pp->first);  // x(n-2)
    pp->sequenceY->pushRowSliceBack(pp->first);
    pp->delayedPair->pushRowSliceBack(pp->first);
    for (int i = 0; i < pp->step; ++i) {
        resolve(pp->current);
        pp->current = (pp->current + 1) % pp->numbins;
    }
    pp->shortHistory->viewRowSlice(0, pp->first);
    pp->filter->process(pp->first, pp->output);
    pp->inputPair->viewRowSlice(0, pp->second);  // x(n-1)
    // Leaves x(n-1) minus its prediction in output, which the first-level predictor then refines
    // in place.
    BLAS::subtract(pp->second, pp->output, pp->output);
    // Again two blocks behind the signal being predicted, like x(n-2) against x(n) in the second
    // level.
    pp->delayedPair->viewRowSlice(0, pp->first);  // x(n-3)
    pp->firstLevel->process(pp->output, pp->first);
    data->copy(pp->output);
}

void TwoLevelDR::save(std::ostream&) const {}

void TwoLevelDR::load(std::istream&) {}

}  // namespace dr
}  // namespace vexal
