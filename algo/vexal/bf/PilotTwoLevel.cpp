#include "vexal/bf/PilotTwoLevel.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/transform/BlockMixer.h"
#include "vexal/transform/FFTWrapper.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

#include <vector>

namespace vexal {
namespace bf {

namespace {

const int kMaxCausal = 256;

}  // namespace

struct PilotTwoLevelPrivate {
    int nummics = 0;
    int numouts = 0;
    int numbins = 0;
    int lookahead = 0;
    int step = 0;
    int taps = 0;
    int size = 0;  // second-level FFT size D
    int current = 0;
    mode::VADAlgorithm* vad = nullptr;
    ComplexTensor3* inputs = nullptr;
    ComplexMatrix* aligned = nullptr;
    // Per bin, output and column: energies[(f * numouts + o) * D/2 + column].
    std::vector<float> targetEnergies;
    std::vector<float> interfEnergies;
    int position = 0;
    Vector* targetWeights = nullptr;
    Vector* interfWeights = nullptr;
    ComplexTensor3* blocks = nullptr;
    ComplexVector* sequence = nullptr;
    ComplexVector* lags = nullptr;
    ComplexVector* spectrumRow = nullptr;
    ComplexMatrix* spectra = nullptr;
    Vector* window = nullptr;
    FFTWrapper* fft = nullptr;
    BlockMixer* mixer = nullptr;
};

PilotTwoLevel::PilotTwoLevel(const char* prefix, int fcausallen, float beta, mode::VADAlgorithm* vad) : pp(nullptr)
{
    VEXAL_ASSERT(vad != NULL);
    const int nummics = vad->numMics(), numouts = vad->numOuts(), numbins = vad->numBins();
    if (fcausallen < 0 || fcausallen > kMaxCausal)
        raiseError(prefix, "Causal taps out of [0, %d]: %d", kMaxCausal, fcausallen);
    if (!(beta >= 0.0f))
        raiseError(prefix, "Negative or undefined level: %f", beta);
    if (nummics < 2)
        raiseError(prefix, "At least two mics required: %d", nummics);
    if (numouts > nummics)
        raiseError(prefix, "No. of outputs exceeds no. of mics: %d, %d", numouts, nummics);
    pp = new PilotTwoLevelPrivate();
    pp->nummics = nummics;
    pp->numouts = numouts;
    pp->numbins = numbins;
    pp->vad = vad;
    pp->lookahead = numbins <= 160 ? 4 : 1;
    pp->step = numbins / 16;
    const int causal = fcausallen == 0 ? 16 : fcausallen;
    const int a = FFTWrapper::nextPowOf2(2 * causal), b = FFTWrapper::nextPowOf2(2 * pp->lookahead);
    pp->size = a > b ? a : b;
    pp->taps = causal + pp->lookahead;
    const int d = pp->size;
    pp->inputs = new ComplexTensor3(vad->delay() + 1, nummics, numbins);
    pp->aligned = new ComplexMatrix(nummics, numbins, true);
    pp->targetEnergies.assign(static_cast<size_t>(numbins) * numouts * (d / 2), 0.0f);
    pp->interfEnergies.assign(pp->targetEnergies.size(), 0.0f);
    pp->targetWeights = new Vector(numouts);
    pp->interfWeights = new Vector(numouts);
    pp->blocks = new ComplexTensor3(d, nummics, numbins);
    pp->sequence = new ComplexVector(d);
    pp->lags = new ComplexVector(d);
    pp->spectrumRow = new ComplexVector(d, true);
    pp->spectra = new ComplexMatrix(nummics, d);
    pp->window = new Vector(d);
    sqrtHannWindow(pp->window);
    pp->fft = new FFTWrapper(d);
    pp->mixer = new BlockMixer(nummics, numouts, numbins, pp->taps);
    for (int k = 0; k < numouts; ++k)
        for (int f = 0; f < numbins; ++f)
            pp->mixer->filter(k, k)->set(pp->lookahead, f, 1.0f, 0.0f);
}

PilotTwoLevel::~PilotTwoLevel()
{
    delete pp->inputs;
    delete pp->aligned;
    delete pp->targetWeights;
    delete pp->interfWeights;
    delete pp->blocks;
    delete pp->sequence;
    delete pp->lags;
    delete pp->spectrumRow;
    delete pp->spectra;
    delete pp->window;
    delete pp->fft;
    delete pp->mixer;
    delete pp;
}

int PilotTwoLevel::numMics() const
{
    return pp->vad->numMics();
}

int PilotTwoLevel::numOuts() const
{
    return pp->vad->numOuts();
}

int PilotTwoLevel::numBins() const
{
    return pp->vad->numBins();
}

int PilotTwoLevel::delay() const
{
    return pp->vad->delay() + pp->lookahead;
}

void PilotTwoLevel::lock(int, const float*) {}

void PilotTwoLevel::unlock(int) {}

float PilotTwoLevel::look(int n) const
{
    return pp->vad->look(n);
}

void PilotTwoLevel::setLook(int n, float azimuth)
{
    pp->vad->setLook(n, azimuth);
}

void PilotTwoLevel::resolve(int bin)
{
    const int d = pp->size, half = d / 2;
    const float* w = pp->window->data();
    for (int m = 0; m < pp->nummics; ++m) {
        pp->blocks->getColumnFiber(m, bin, pp->sequence);
        Complex* s = pp->sequence->data();
        for (int i = 0; i < d; ++i) {
            s[i].re *= w[i];
            s[i].im *= w[i];
        }
        pp->spectra->viewRow(m, pp->spectrumRow);
        pp->fft->complexForward(pp->sequence, pp->spectrumRow);
    }
    for (int o = 0; o < pp->numouts; ++o) {
        const size_t base = (static_cast<size_t>(bin) * pp->numouts + o) * half;
        float st = 0.0f, si = 0.0f;
        for (int i = 0; i < half; ++i) {
            st += pp->targetEnergies[base + i];
            si += pp->interfEnergies[base + i];
        }
        // The target covariance counts where the interference is weak, and the other way round.
        pp->targetWeights->set(o, weightOf(si));
        pp->interfWeights->set(o, weightOf(st));
    }
    const ComplexTensor3* filters = solve(bin, pp->targetWeights, pp->interfWeights, pp->spectra);
    for (int o = 0; o < pp->numouts; ++o)
        for (int m = 0; m < pp->nummics; ++m) {
            filters->getFiber(o, m, pp->sequence);
            pp->fft->complexInverse(pp->sequence, pp->lags);
            FFTWrapper::fftShift(pp->lags);
            ComplexMatrix* taps = pp->mixer->filter(o, m);
            for (int t = 0; t < pp->taps; ++t)
                taps->set(t, bin, pp->lags->get(half - pp->lookahead + t));
        }
}

void PilotTwoLevel::process(const ComplexMatrix* in, ComplexMatrix* out)
{
    VEXAL_ASSERT(in->numRows() == numMics() && in->numColumns() == numBins());
    VEXAL_ASSERT(out->numRows() == numOuts() && out->numColumns() == numBins());
    pp->inputs->pushRowSliceBack(in);
    pp->inputs->viewRowSlice(0, pp->aligned);
    const float e = BLAS::rowPower(pp->aligned, 0);
    const int half = pp->size / 2;
    for (int o = 0; o < pp->numouts; ++o)
        for (int f = 0; f < pp->numbins; ++f) {
            const float p = pp->vad->binProb(o, f);
            const size_t i = (static_cast<size_t>(f) * pp->numouts + o) * half + pp->position;
            pp->targetEnergies[i] = p * e;
            pp->interfEnergies[i] = interferenceEnergy(p, e);
        }
    pp->position = (pp->position + 1) % half;
    pp->blocks->pushRowSliceBack(pp->aligned);
    for (int i = 0; i < pp->step; ++i) {
        resolve(pp->current);
        pp->current = (pp->current + 1) % pp->numbins;
    }
    pp->mixer->mix(pp->aligned, out);
}

ComplexTensor3* PilotTwoLevel::sslData()
{
    return nullptr;
}

int PilotTwoLevel::secondLevelSize() const
{
    return pp->size;
}

BlockMixer* PilotTwoLevel::mixer()
{
    return pp->mixer;
}

void PilotTwoLevel::save(std::ostream&) const {}

void PilotTwoLevel::load(std::istream&) {}

}  // namespace bf
}  // namespace vexal
