#include "vexal/transform/PPFBankAnalyzer.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/FFT_fft160.h"
#include "vexal/transform/FFT_kissfft.h"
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
const float kEmphasis = 0.9f;
}  // namespace

struct PPFBankAnalyzerPrivate {
    int numchs;
    int blocksize;
    int numbins;
    int K;
    FFT_kissfft* fft;      // null for the 160-sample hop
    Vector* state;         // last raw input sample per channel
    Vector** segments;     // K pieces of the time-reversed prototype
    Matrix** history;      // ring of K pre-emphasised blocks, 0 the oldest
    Matrix* interleaved;   // target of the interleaved analyze
    Vector* frameView;     // 2N floats of one output row
    Vector* rowView;       // one history row
    Vector* inputView;     // one input row
    Vector* halfView[2];   // the two halves of frameView
    ComplexVector* outputView;
};

PPFBankAnalyzer::PPFBankAnalyzer(int numchs, PPFWindowType type)
{
    VEXAL_ASSERT(numchs > 0);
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

void PPFBankAnalyzer::build(int numchs, int type)
{
    const PPFWindowLayout& layout = kPPFWindowLayouts[type];
    const int n = layout.hop;
    const int k = layout.blocks;
    const float* h = kPPFBankPrototypes + layout.offset;
    pp = new PPFBankAnalyzerPrivate;
    pp->numchs = numchs;
    pp->blocksize = n;
    pp->numbins = n;
    pp->K = k;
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
        float* s = pp->segments[j]->data();
        for (int r = 0; r < n; ++r) {
            s[r] = h[(k - j) * n - 1 - r];
        }
        pp->history[j] = new Matrix(numchs, n);
    }
    pp->interleaved = new Matrix(numchs, n);
    pp->frameView = new Vector(2 * n, true);
    pp->rowView = new Vector(n, true);
    pp->inputView = new Vector(n, true);
    pp->halfView[0] = new Vector(n, true);
    pp->halfView[1] = new Vector(n, true);
    pp->outputView = new ComplexVector(n, true);
}

PPFBankAnalyzer::~PPFBankAnalyzer()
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
    delete pp->frameView;
    delete pp->rowView;
    delete pp->inputView;
    delete pp->halfView[0];
    delete pp->halfView[1];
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
        state[i] = BLAS::preEmphasis(kEmphasis, state[i], pp->inputView, pp->rowView);

        // fold the windowed history into the 2N floats of the output row
        float* y = reinterpret_cast<float*>(output->data()[i]);
        pp->frameView->setData(y);
        pp->halfView[0]->setData(y);
        pp->halfView[1]->setData(y + n);
        BLAS::fill(y, 2 * n, 0.0f);
        for (int p = 0; p < k / 2; ++p) {
            for (int half = 0; half < 2; ++half) {
                pp->history[2 * p + half]->viewRow(i, pp->rowView);
                BLAS::multiplyAdd(pp->halfView[half], pp->rowView, pp->segments[2 * p + half],
                                  pp->halfView[half]);
            }
        }

        if (pp->fft == nullptr) {
            fft320Real(y, 1);
        } else {
            output->viewRow(i, pp->outputView);
            pp->fft->realForward(pp->frameView, pp->outputView);
        }
    }
    // the oldest block's storage takes the next input
    Matrix* oldest = pp->history[0];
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
