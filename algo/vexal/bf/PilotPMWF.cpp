#include "vexal/bf/PilotPMWF.h"

#include "vexal/bf/PMWF.h"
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

#include <cmath>
#include <vector>

namespace vexal {
namespace bf {

namespace {

const char* const kPrefix = "vexal, PilotPMWF";
const int kMaxCausal = 256;

}  // namespace

struct PilotPMWFPrivate {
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
    ComplexVector* spectrumRow = nullptr;
    ComplexMatrix* spectra = nullptr;
    Vector* window = nullptr;
    FFTWrapper* fft = nullptr;
    std::vector<PMWF*> cores;
    BlockMixer* mixer = nullptr;
};

PilotPMWF::PilotPMWF(int fcausallen, float beta, mode::VADAlgorithm* vad) : pp(nullptr)
{
    VEXAL_ASSERT(vad != NULL);
    const int nummics = vad->numMics(), numouts = vad->numOuts(), numbins = vad->numBins();
    if (fcausallen < 0 || fcausallen > kMaxCausal)
        raiseError(kPrefix, "Causal taps out of [0, %d]: %d", kMaxCausal, fcausallen);
    if (!(beta >= 0.0f))
        raiseError(kPrefix, "Negative or undefined level: %f", beta);
    if (nummics < 2)
        raiseError(kPrefix, "At least two mics required: %d", nummics);
    if (numouts > nummics)
        raiseError(kPrefix, "No. of outputs exceeds no. of mics: %d, %d", numouts, nummics);
    pp = new PilotPMWFPrivate();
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
    pp->spectrumRow = new ComplexVector(d, true);
    pp->spectra = new ComplexMatrix(nummics, d);
    pp->window = new Vector(d);
    sqrtHannWindow(pp->window);
    pp->fft = new FFTWrapper(d);
    for (int f = 0; f < numbins; ++f)
        pp->cores.push_back(new PMWF(nummics, numouts, d, 0.99f, beta));
    pp->mixer = new BlockMixer(nummics, numouts, numbins, pp->taps);
    for (int k = 0; k < numouts; ++k)
        for (int f = 0; f < numbins; ++f)
            pp->mixer->filter(k, k)->set(pp->lookahead, f, 1.0f, 0.0f);
}

PilotPMWF::~PilotPMWF()
{
    for (PMWF* core : pp->cores)
        delete core;
    delete pp->inputs;
    delete pp->aligned;
    delete pp->targetWeights;
    delete pp->interfWeights;
    delete pp->blocks;
    delete pp->sequence;
    delete pp->spectrumRow;
    delete pp->spectra;
    delete pp->window;
    delete pp->fft;
    delete pp->mixer;
    delete pp;
}

int PilotPMWF::numMics() const
{
    return pp->vad->numMics();
}

int PilotPMWF::numOuts() const
{
    return pp->vad->numOuts();
}

int PilotPMWF::numBins() const
{
    return pp->vad->numBins();
}

int PilotPMWF::delay() const
{
    return pp->vad->delay() + pp->lookahead;
}

void PilotPMWF::lock(int, const float*) {}

void PilotPMWF::unlock(int) {}

float PilotPMWF::look(int n) const
{
    return pp->vad->look(n);
}

void PilotPMWF::setLook(int n, float azimuth)
{
    pp->vad->setLook(n, azimuth);
}

void PilotPMWF::resolve(int bin)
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
        st = st < 0.01f ? 0.01f : st;
        si = si < 0.01f ? 0.01f : si;
        // The target covariance counts where the interference is weak, and the other way round.
        pp->targetWeights->set(o, std::pow(si, -0.9f));
        pp->interfWeights->set(o, std::pow(st, -0.9f));
    }
    PMWF* core = pp->cores[static_cast<size_t>(bin)];
    core->process(pp->targetWeights, pp->interfWeights, pp->spectra, nullptr);
    ComplexTensor3* filters = core->filter();
    for (int o = 0; o < pp->numouts; ++o)
        for (int m = 0; m < pp->nummics; ++m) {
            filters->getFiber(o, m, pp->sequence);
            pp->fft->complexInverse(pp->sequence, pp->sequence);
            FFTWrapper::fftShift(pp->sequence);
            ComplexMatrix* taps = pp->mixer->filter(o, m);
            for (int t = 0; t < pp->taps; ++t)
                taps->set(t, bin, pp->sequence->get(half - pp->lookahead + t));
        }
}

void PilotPMWF::process(const ComplexMatrix* in, ComplexMatrix* out)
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
            pp->interfEnergies[i] = (1.0f - p) * e;
        }
    pp->position = (pp->position + 1) % half;
    pp->blocks->pushRowSliceBack(pp->aligned);
    for (int i = 0; i < pp->step; ++i) {
        resolve(pp->current);
        pp->current = (pp->current + 1) % pp->numbins;
    }
    pp->mixer->mix(pp->aligned, out);
}

ComplexTensor3* PilotPMWF::sslData()
{
    return nullptr;
}

void PilotPMWF::save(std::ostream&) const {}

void PilotPMWF::load(std::istream&) {}

}  // namespace bf
}  // namespace vexal
