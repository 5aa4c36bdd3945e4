/*
 * Splits each channel into N frequency bins per block of N samples. A block is pre-emphasised into
 * the newest slot of the ring, the K blocks of the ring are weighted by the prototype segments and
 * folded into 2N values, and a real FFT turns these into the output row. The ring then moves on by
 * one block. The emphasis state and the ring carry over between calls, so the blocks of a stream
 * must come in order; the interleaved overload first fills a matrix and then takes the same path.
 */
#include "vexal/transform/PPFBankAnalyzer.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/FFT_fft160.h"
#include "vexal/transform/FFT_kissfft.h"
#include "vexal/transform/PPFBankParts.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"
#include "vexal/util/Numeric.h"

#include <cmath>
#include <istream>
#include <ostream>

namespace vexal {
namespace transform {

namespace {
const char* const kPrefix = "vexal, PPFBankAnalyzer";
// Must stay equal to the constant in the synthesis bank, whose de-emphasis undoes this filter.
const float kEmphasis = 0.9f;
}  // namespace

struct PPFBankAnalyzerPrivate : PPFBankParts {
    Vector* frameView;     // 2N floats of one output row
    Vector* inputView;     // one input row
    ComplexVector* outputView;
};

PPFBankAnalyzer::PPFBankAnalyzer(int numchs, PPFWindowType type)
{
    VEXAL_ASSERT(numchs > 0);
    // Checked before build, because the type is used there as an index into the layout table.
    if (static_cast<int>(type) < 0 || static_cast<int>(type) >= kPPFWindowTypes) {
        raiseError(kPrefix, "Unknown window type: %d", static_cast<int>(type));
    }
    build(numchs, static_cast<int>(type));
}

PPFBankAnalyzer::PPFBankAnalyzer(int numchs, int blocksize)
{
    const int type = ppfWindowTypeForBlockSize(blocksize);
    if (type < 0) {
        raiseError(kPrefix, "Unsupported block size: %d", blocksize);
    }
    VEXAL_ASSERT(numchs > 0);
    build(numchs, type);
}

// The segments hold the prototype time-reversed; the ring holds the
// pre-emphasised input blocks, 0 the oldest.
void PPFBankAnalyzer::build(int numchs, int type)
{
    pp = new PPFBankAnalyzerPrivate;
    buildPPFBankParts(*pp, numchs, type, true);
    const int n = pp->blocksize;
    pp->frameView = new Vector(2 * n, true);
    pp->inputView = new Vector(n, true);
    pp->outputView = new ComplexVector(n, true);
}

PPFBankAnalyzer::~PPFBankAnalyzer()
{
    freePPFBankParts(*pp);
    delete pp->frameView;
    delete pp->inputView;
    delete pp->outputView;
    delete pp;
}

int PPFBankAnalyzer::numChannels() const
{
    return pp->numchs;
}

int PPFBankAnalyzer::blockSize() const
{
    return pp->blocksize;
}

int PPFBankAnalyzer::numBins() const
{
    return pp->numbins;
}

int PPFBankAnalyzer::freqToBin(float fs, float f) const
{
    VEXAL_ASSERT(f >= 0.0 && f <= fs / 2.0);
    // Bins lie fs / (2N) apart: at fs 16000 and N 160 that is 50 Hz, so 1000 Hz gives bin 20. Here
    // fs / 2 computes to 160, one past the end, and the clamp below brings it to 159.
    const float x = static_cast<float>(static_cast<double>(f) * 2 * numBins() / fs);
    const int bin = static_cast<int>(roundHalfUp(x));
    return bin < 0 ? 0 : (bin > numBins() - 1 ? numBins() - 1 : bin);
}

float PPFBankAnalyzer::binToFreq(float fs, int fi) const
{
    VEXAL_ASSERT(fi >= 0 && fi < numBins());
    return static_cast<float>(static_cast<double>(fi) * fs / (numBins() * 2));
}

void PPFBankAnalyzer::analyze(const Matrix* input, ComplexMatrix* output)
{
    VEXAL_ASSERT(input->numRows() == numChannels() && input->numColumns() == blockSize());
    VEXAL_ASSERT(output->numRows() == numChannels() && output->numColumns() == numBins());
    const int n = pp->blocksize;
    const int k = pp->K;
    float* state = pp->state->data();
    for (int i = 0; i < pp->numchs; ++i) {
        pp->inputView->setData(const_cast<float*>(input->data()[i]));
        pp->history[k - 1]->viewRow(i, pp->rowView);
        // The filter runs across block borders, so the returned state is kept per channel for the
        // next call. The result goes straight into the newest ring slot, which still holds the
        // expired block until then.
        state[i] = BLAS::preEmphasis(kEmphasis, state[i], pp->inputView, pp->rowView);

        // fold the windowed history into the 2N floats of the output row
        float* y = reinterpret_cast<float*>(output->data()[i]);
        // The output row itself serves as the work buffer: N complex bins take the same room as
        // the 2N real values to be transformed.
        pp->frameView->setData(y);
        pp->halfView[0]->setData(y);
        pp->halfView[1]->setData(y + n);
        // The loop below accumulates, so whatever the caller left in the row must be cleared
        // first.
        BLAS::fill(y, 2 * n, 0.0f);
        // A frame of K * N weighted samples is reduced to 2N by adding up samples 2N apart. With K
        // = 6, blocks 0, 2 and 4 add into the first half and blocks 1, 3 and 5 into the second.
        for (int p = 0; p < k / 2; ++p) {
            for (int half = 0; half < 2; ++half) {
                pp->history[2 * p + half]->viewRow(i, pp->rowView);
                BLAS::multiplyAdd(pp->halfView[half], pp->rowView, pp->segments[2 * p + half],
                                  pp->halfView[half]);
            }
        }

        // A null transform marks the 160-sample hop, whose 320-point routine works in place on the
        // row.
        if (pp->fft == nullptr) {
            fft320Real(y, 1);
        } else {
            output->viewRow(i, pp->outputView);
            // Input and output views cover the same memory here, so the transform has to support
            // in-place use.
            pp->fft->realForward(pp->frameView, pp->outputView);
        }
    }
    // the oldest block's storage takes the next input
    Matrix* oldest = pp->history[0];
    // Just the pointers move, no samples. This has to wait until all channels are done, since each
    // of them writes its row of the slot at k - 1.
    for (int j = 0; j < k - 1; ++j) {
        pp->history[j] = pp->history[j + 1];
    }
    pp->history[k - 1] = oldest;
}

void PPFBankAnalyzer::analyze(const float* block, ComplexMatrix* output)
{
    pp->interleaved->fromInterleaved(block);
    analyze(pp->interleaved, output);
}

void PPFBankAnalyzer::save(std::ostream& out) const
{
    // The blocks are written in ring order, oldest first, so load can refill slots 0 to K - 1
    // whatever storage they currently point to. K and the window type are not written: the loading
    // object must have been built with the same settings.
    pp->state->write(out);
    for (int j = 0; j < pp->K; ++j) {
        pp->history[j]->write(out);
    }
}

void PPFBankAnalyzer::load(std::istream& in)
{
    pp->state->read(in);
    for (int j = 0; j < pp->K; ++j) {
        pp->history[j]->read(in);
    }
}

}  // namespace transform
}  // namespace vexal
