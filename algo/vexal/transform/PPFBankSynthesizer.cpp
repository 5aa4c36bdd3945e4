/*
 * Rebuilds N samples per channel from N bins by overlap-add. An inverse real FFT gives 2N samples,
 * which are repeated over K blocks, weighted by the prototype segments and added into the ring of
 * accumulators. Slot 0 is then complete: it is de-emphasised into the output, cleared and moved to
 * the far end of the ring. Accumulators and emphasis state carry over between calls, so spectra
 * must be passed in stream order.
 */
#include "vexal/transform/PPFBankSynthesizer.h"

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

#include <istream>
#include <ostream>

namespace vexal {
namespace transform {

namespace {
const char* const kPrefix = "vexal, PPFBankSynthesizer";
// Must stay equal to the constant in the analysis bank, or the two emphasis filters no longer
// cancel.
const float kEmphasis = 0.9f;
}  // namespace

struct PPFBankSynthesizerPrivate : PPFBankParts {
    int delay;
    Vector* timeFrame;   // 2N samples of the inverse FFT (hops other than 160)
    Vector* outputView;
    ComplexVector* inputView;
};

PPFBankSynthesizer::PPFBankSynthesizer(int numchs, PPFWindowType type)
{
    VEXAL_ASSERT(numchs > 0);
    // Checked before build, because the type is used there as an index into the layout table.
    if (static_cast<int>(type) < 0 || static_cast<int>(type) >= kPPFWindowTypes) {
        raiseError(kPrefix, "Unknown window type: %d", static_cast<int>(type));
    }
    build(numchs, static_cast<int>(type));
}

PPFBankSynthesizer::PPFBankSynthesizer(int numchs, int blocksize)
{
    const int type = ppfWindowTypeForBlockSize(blocksize);
    if (type < 0) {
        raiseError(kPrefix, "Unsupported block size: %d", blocksize);
    }
    VEXAL_ASSERT(numchs > 0);
    build(numchs, type);
}

// The segments hold the prototype as stored; the ring holds the overlap-add
// accumulators, 0 completes next.
void PPFBankSynthesizer::build(int numchs, int type)
{
    pp = new PPFBankSynthesizerPrivate;
    buildPPFBankParts(*pp, numchs, type, false);
    const int n = pp->blocksize;
    pp->delay = kPPFWindowLayouts[type].delay;
    pp->timeFrame = new Vector(2 * n);
    pp->outputView = new Vector(n, true);
    pp->inputView = new ComplexVector(n, true);
}

PPFBankSynthesizer::~PPFBankSynthesizer()
{
    freePPFBankParts(*pp);
    delete pp->timeFrame;
    delete pp->outputView;
    delete pp->inputView;
    delete pp;
}

int PPFBankSynthesizer::numChannels() const
{
    return pp->numchs;
}

int PPFBankSynthesizer::blockSize() const
{
    return pp->blocksize;
}

int PPFBankSynthesizer::numBins() const
{
    return pp->numbins;
}

int PPFBankSynthesizer::delay() const
{
    return pp->delay;
}

void PPFBankSynthesizer::synthesize(ComplexMatrix* input, Matrix* output)
{
    VEXAL_ASSERT(input->numRows() == numChannels() && input->numColumns() == numBins());
    VEXAL_ASSERT(output->numRows() == numChannels() && output->numColumns() == blockSize());
    const int n = pp->blocksize;
    const int k = pp->K;
    float* state = pp->state->data();
    for (int i = 0; i < pp->numchs; ++i) {
        float* y;
        // For the 160-sample hop the inverse runs in place, so the caller's input matrix is
        // overwritten with time samples. The other hops write to timeFrame instead.
        if (pp->fft == nullptr) {
            y = reinterpret_cast<float*>(input->data()[i]);
            fft320Real(y, -1);
        } else {
            input->viewRow(i, pp->inputView);
            pp->fft->realInverse(pp->inputView, pp->timeFrame);
            y = pp->timeFrame->data();
        }
        pp->halfView[0]->setData(y);
        pp->halfView[1]->setData(y + n);
        // The 2N samples are used K / 2 times over, the mirror of the folding in the analysis:
        // with K = 6, accumulators 0, 2 and 4 take the first half and 1, 3 and 5 the second, each
        // with its own segment.
        for (int p = 0; p < k / 2; ++p) {
            for (int half = 0; half < 2; ++half) {
                pp->history[2 * p + half]->viewRow(i, pp->rowView);
                BLAS::multiplyAdd(pp->rowView, pp->halfView[half], pp->segments[2 * p + half],
                                  pp->rowView);
            }
        }
        // Slot 0 has now received its last share. A block enters the ring at K - 1 and moves down
        // one slot per call, so with K = 6 each output block sums the shares of six successive
        // calls.
        pp->history[0]->viewRow(i, pp->rowView);
        output->viewRow(i, pp->outputView);
        state[i] = BLAS::deEmphasis(kEmphasis, state[i], pp->rowView, pp->outputView);
        // Must follow the de-emphasis, which still reads these samples, and come before the slot
        // is reused, since new shares are added to what it holds.
        BLAS::fill(pp->rowView->data(), n, 0.0f);
    }
    // the completed (now cleared) accumulator goes to the far end
    Matrix* done = pp->history[0];
    // Rotates pointers, not samples, and does so after the channel loop because all channels share
    // the same ring order.
    for (int j = 0; j < k - 1; ++j) {
        pp->history[j] = pp->history[j + 1];
    }
    pp->history[k - 1] = done;
}

void PPFBankSynthesizer::synthesize(ComplexMatrix* input, float* block)
{
    // The matrix overload does the work into the shared block, so the in-place overwrite of the
    // input at the 160-sample hop applies here too.
    synthesize(input, pp->interleaved);
    pp->interleaved->toInterleaved(block);
}

void PPFBankSynthesizer::save(std::ostream& out) const
{
    // The accumulators hold partly summed output, so they are saved along with the emphasis state
    // to let the stream continue without a break. They go out in ring order, the slot that
    // completes next first.
    pp->state->write(out);
    for (int j = 0; j < pp->K; ++j) {
        pp->history[j]->write(out);
    }
}

void PPFBankSynthesizer::load(std::istream& in)
{
    // Reads in the order used by save. K comes from this object and not from the stream, so both
    // objects must have been built with the same settings.
    pp->state->read(in);
    for (int j = 0; j < pp->K; ++j) {
        pp->history[j]->read(in);
    }
}

}  // namespace transform
}  // namespace vexal
