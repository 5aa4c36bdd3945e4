/*
 * Cuts each channel's sample stream into half-overlapping frames and turns them into complex bins.
 * Each analyze call appends 160 new samples to a channel's stored frame, weights the frame and
 * lets the FFT write into a row of the caller's matrix. The stored frames carry over between
 * calls, so blocks must arrive in time order.
 */
#include "vexal/transform/STFT160.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/FFT_fft160.h"
#include "vexal/transform/FFTWrapper.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Numeric.h"

#include <cstring>

namespace vexal {
namespace transform {

namespace {
const int kFrame = 320;
const int kHop = 160;
}  // namespace

// Only frames carries signal between calls; windowed and the two views are scratch, reused for
// each channel in turn.
struct STFT160Private {
    Vector* window;
    FFT_fft160* fft;
    Matrix* frames;  // most recent 320 samples per channel, oldest first
    Vector* frameView;
    Vector* windowed;
    ComplexVector* outputView;
};

STFT160::STFT160(int numchs)
{
    VEXAL_ASSERT(numchs > 0);
    pp = new STFT160Private;
    pp->window = new Vector(kFrame);
    sqrtHannWindow(pp->window);
    pp->fft = new FFT_fft160();
    pp->frames = new Matrix(numchs, kFrame);
    pp->frameView = new Vector(kFrame, true);
    pp->windowed = new Vector(kFrame);
    pp->outputView = new ComplexVector(kHop, true);
}

STFT160::~STFT160()
{
    delete pp->window;
    delete pp->fft;
    delete pp->frames;
    delete pp->frameView;
    delete pp->windowed;
    delete pp->outputView;
    delete pp;
}

int STFT160::numChannels() const
{
    return pp->frames->numRows();
}

int STFT160::blockSize() const
{
    return kHop;
}

int STFT160::stftShift() const
{
    return kHop;
}

int STFT160::fftSize() const
{
    return kFrame;
}

int STFT160::numBins() const
{
    return kHop;
}

// Bins are fs / 320 wide and f rounds to the nearest. At fs = 16000, 1020 Hz gives 20.4 and so bin
// 20, while 8000 Hz gives 160 and is held at 159, the last bin.
int STFT160::freqToBin(float fs, float f) const
{
    VEXAL_ASSERT(f >= 0.0 && f <= fs / 2.0);
    const float x = static_cast<float>(static_cast<double>(f) * 2 * 160 / fs);
    const int bin = static_cast<int>(roundHalfUp(x));
    return bin < 0 ? 0 : (bin > 159 ? 159 : bin);
}

float STFT160::binToFreq(float fs, int fi) const
{
    VEXAL_ASSERT(fi >= 0 && fi < numBins());
    return static_cast<float>(static_cast<double>(fi) * fs / 320);
}

void STFT160::analyze(const Matrix* in, ComplexMatrix* out)
{
    VEXAL_ASSERT(in->numRows() == numChannels() && in->numColumns() == stftShift());
    VEXAL_ASSERT(out->numRows() == numChannels() && out->numColumns() == numBins());
    for (int i = 0; i < numChannels(); ++i) {
        float* frame = pp->frames->data()[i];
        // The newer half moves to the front, which leaves the back half free for the new hop.
        std::memmove(frame, frame + kHop, sizeof(float) * (kFrame - kHop));
        std::memcpy(frame + (kFrame - kHop), in->data()[i], sizeof(float) * kHop);
        pp->frames->viewRow(i, pp->frameView);
        // The product goes to a separate vector because the next call needs the stored samples
        // unweighted.
        BLAS::multiplyElements(pp->window, pp->frameView, pp->windowed);
        out->viewRow(i, pp->outputView);
        pp->fft->realForward(pp->windowed, pp->outputView);
    }
}

void STFT160::save(std::ostream&) const
{
}

void STFT160::load(std::istream&)
{
}

}  // namespace transform
}  // namespace vexal
