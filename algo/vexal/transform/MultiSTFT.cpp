/*
 * Turns each block of new samples into one windowed spectrum per channel. Both analyze overloads
 * shift a channel's row in frames left by stftshift, append the new samples at its end and then
 * call transformAll, which applies the window and runs the real FFT into the matching output row.
 * The frames carry over from call to call, so the blocks of a stream must arrive in order and
 * without gaps. The views and the windowed buffer are shared by the channels and reused on each
 * call, so calls on one object must not overlap.
 */
#include "vexal/transform/MultiSTFT.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/FFTWrapper.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Numeric.h"

#include <cmath>
#include <cstring>

namespace vexal {
namespace transform {


struct MultiSTFTPrivate {
    int numchs;
    int stftshift;
    int fftsize;
    Vector* window;
    FFTWrapper* fft;
    Matrix* frames;      // most recent fftsize samples per channel, oldest first
    Vector* frameView;
    Vector* windowed;
    ComplexVector* outputView;
};

MultiSTFT::MultiSTFT(int numchs, int stftshift, int fftsize)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(FFTWrapper::isPowOf2(fftsize));
    VEXAL_ASSERT(stftshift > 0 && stftshift <= fftsize);
    pp = new MultiSTFTPrivate;
    pp->numchs = numchs;
    pp->stftshift = stftshift;
    pp->fftsize = fftsize;
    pp->window = new Vector(fftsize);
    hannWindow(pp->window);
    float* w = pp->window->data();
    // squared window sums to 1 over the frames covering a sample when the hop divides fftsize/2
    for (int i = 0; i < fftsize; ++i) {
        // The square root makes it the squared window that overlaps to a constant. With fftsize
        // 512 and stftshift 128 the factor is 2 * 128 / 512 = 0.5, so a Hann value of 1 becomes
        // about 0.707.
        w[i] = static_cast<float>(std::sqrt(static_cast<double>(w[i]) * 2 * stftshift / fftsize));
    }
    pp->fft = new FFTWrapper(fftsize);
    pp->frames = new Matrix(numchs, fftsize);
    pp->frameView = new Vector(fftsize, true);
    pp->windowed = new Vector(fftsize);
    pp->outputView = new ComplexVector(fftsize / 2 + 1, true);
}

MultiSTFT::~MultiSTFT()
{
    delete pp->window;
    delete pp->fft;
    delete pp->frames;
    delete pp->frameView;
    delete pp->windowed;
    delete pp->outputView;
    delete pp;
}

int MultiSTFT::numChannels() const
{
    return pp->numchs;
}

int MultiSTFT::blockSize() const
{
    return pp->stftshift;
}

int MultiSTFT::stftShift() const
{
    return pp->stftshift;
}

int MultiSTFT::fftSize() const
{
    return pp->fftsize;
}

int MultiSTFT::numBins() const
{
    return pp->fftsize / 2 + 1;
}

int MultiSTFT::freqToBin(float fs, float f) const
{
    VEXAL_ASSERT(f >= 0.0 && f <= fs / 2.0);
    // Bins lie fs / fftsize apart: at fs 16000 and fftsize 512, 1000 Hz gives 1000 * 2 * 256 /
    // 16000 = 32. The top frequency fs / 2 lands exactly on the last bin, 256.
    const float x = static_cast<float>(static_cast<double>(f) * 2 * (numBins() - 1) / fs);
    const int bin = static_cast<int>(vexal::roundHalfUp(x));
    return bin < 0 ? 0 : (bin > numBins() - 1 ? numBins() - 1 : bin);
}

float MultiSTFT::binToFreq(float fs, int fi) const
{
    VEXAL_ASSERT(fi >= 0 && fi < numBins());
    return static_cast<float>(static_cast<double>(fi) * fs / ((numBins() - 1) * 2));
}

void MultiSTFT::analyze(const Matrix* in, ComplexMatrix* out)
{
    VEXAL_ASSERT(in->numRows() == numChannels() && in->numColumns() == stftShift());
    VEXAL_ASSERT(out->numRows() == numChannels() && out->numColumns() == numBins());
    const int keep = pp->fftsize - pp->stftshift;
    for (int i = 0; i < pp->numchs; ++i) {
        float* frame = pp->frames->data()[i];
        // Source and destination overlap whenever the hop is under half the frame, hence memmove.
        // It must run before the copy below, which overwrites the last stftshift samples. With a
        // hop equal to fftsize, keep is 0 and nothing moves.
        std::memmove(frame, frame + pp->stftshift, sizeof(float) * keep);
        std::memcpy(frame + keep, in->data()[i], sizeof(float) * pp->stftshift);
    }
    transformAll(out);
}

void MultiSTFT::analyze(const float* block, ComplexMatrix* out)
{
    VEXAL_ASSERT(out->numRows() == numChannels() && out->numColumns() == numBins());
    const int keep = pp->fftsize - pp->stftshift;
    for (int i = 0; i < pp->numchs; ++i) {
        float* frame = pp->frames->data()[i];
        std::memmove(frame, frame + pp->stftshift, sizeof(float) * keep);
        for (int t = 0; t < pp->stftshift; ++t) {
            // Picks channel i out of the interleaved block: with 2 channels, sample 3 of channel 1
            // is block[1 + 3 * 2] = block[7].
            frame[keep + t] = block[i + t * pp->numchs];
        }
    }
    transformAll(out);
}

void MultiSTFT::transformAll(ComplexMatrix* out)
{
    for (int i = 0; i < pp->numchs; ++i) {
        pp->frames->viewRow(i, pp->frameView);
        // The product goes to a separate buffer because the unwindowed samples are needed again in
        // the next frames.
        vexal::BLAS::multiplyElements(pp->window, pp->frameView, pp->windowed);
        out->viewRow(i, pp->outputView);
        pp->fft->realForward(pp->windowed, pp->outputView);
    }
}

void MultiSTFT::save(std::ostream&) const
{
}

void MultiSTFT::load(std::istream&)
{
}

}  // namespace transform
}  // namespace vexal
