#include "vexal/transform/PPFBankSynthesizer.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/FFT_fft160.h"
#include "vexal/transform/FFT_kissfft.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

#include <istream>
#include <ostream>

namespace vexal {
namespace transform {

namespace {
const char* const kPrefix = "vexal, PPFBankSynthesizer";
const float kEmphasis = 0.9f;
}  // namespace

struct PPFBankSynthesizerPrivate {
    int numchs;
    int blocksize;
    int numbins;
    int K;
    int delay;
    FFT_kissfft* fft;    // null for the 160-sample hop
    Vector* state;       // last output sample per channel
    Vector** segments;   // K pieces of the prototype in stored order
    Matrix** history;    // ring of K overlap-add accumulators, 0 completes next
    Matrix* interleaved; // source of the interleaved synthesize
    Vector* timeFrame;   // 2N samples of the inverse FFT (hops other than 160)
    Vector* rowView;
    Vector* outputView;
    Vector* halfView[2];
    ComplexVector* inputView;
};

PPFBankSynthesizer::PPFBankSynthesizer(int numchs, PPFWindowType type)
{
    VEXAL_ASSERT(numchs > 0);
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

void PPFBankSynthesizer::build(int numchs, int type)
{
    const PPFWindowLayout& layout = kPPFWindowLayouts[type];
    const int n = layout.hop;
    const int k = layout.blocks;
    const float* h = kPPFBankPrototypes + layout.offset;
    pp = new PPFBankSynthesizerPrivate;
    pp->numchs = numchs;
    pp->blocksize = n;
    pp->numbins = n;
    pp->K = k;
    pp->delay = layout.delay;
    if (n == 160) {
        fft160Init();
        pp->fft = nullptr;
    } else {
        pp->fft = new FFT_kissfft(2 * n);
    }
    pp->state = new Vector(numchs);
    pp->segments = new Vector*[k];
    pp->history = new Matrix*[k];
    for (int j = 0; j < k; ++j) {
        pp->segments[j] = new Vector(n);
        float* g = pp->segments[j]->data();
        for (int r = 0; r < n; ++r) {
            g[r] = h[j * n + r];
        }
        pp->history[j] = new Matrix(numchs, n);
    }
    pp->interleaved = new Matrix(numchs, n);
    pp->timeFrame = new Vector(2 * n);
    pp->rowView = new Vector(n, true);
    pp->outputView = new Vector(n, true);
    pp->halfView[0] = new Vector(n, true);
    pp->halfView[1] = new Vector(n, true);
    pp->inputView = new ComplexVector(n, true);
}

PPFBankSynthesizer::~PPFBankSynthesizer()
{
    delete pp->fft;
    delete pp->state;
    for (int j = 0; j < pp->K; ++j) {
        delete pp->segments[j];
        delete pp->history[j];
    }
    delete[] pp->segments;
    delete[] pp->history;
    delete pp->interleaved;
    delete pp->timeFrame;
    delete pp->rowView;
    delete pp->outputView;
    delete pp->halfView[0];
    delete pp->halfView[1];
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
        for (int p = 0; p < k / 2; ++p) {
            for (int half = 0; half < 2; ++half) {
                pp->history[2 * p + half]->viewRow(i, pp->rowView);
                BLAS::multiplyAdd(pp->rowView, pp->halfView[half], pp->segments[2 * p + half],
                                  pp->rowView);
            }
        }
        pp->history[0]->viewRow(i, pp->rowView);
        output->viewRow(i, pp->outputView);
        state[i] = BLAS::deEmphasis(kEmphasis, state[i], pp->rowView, pp->outputView);
        BLAS::fill(pp->rowView->data(), n, 0.0f);
    }
    // the completed (now cleared) accumulator goes to the far end
    Matrix* done = pp->history[0];
    for (int j = 0; j < k - 1; ++j) {
        pp->history[j] = pp->history[j + 1];
    }
    pp->history[k - 1] = done;
}

void PPFBankSynthesizer::synthesize(ComplexMatrix* input, float* block)
{
    synthesize(input, pp->interleaved);
    pp->interleaved->toInterleaved(block);
}

void PPFBankSynthesizer::save(std::ostream& out) const
{
    pp->state->write(out);
    for (int j = 0; j < pp->K; ++j) {
        pp->history[j]->write(out);
    }
}

void PPFBankSynthesizer::load(std::istream& in)
{
    pp->state->read(in);
    for (int j = 0; j < pp->K; ++j) {
        pp->history[j]->read(in);
    }
}

}  // namespace transform
}  // namespace vexal
