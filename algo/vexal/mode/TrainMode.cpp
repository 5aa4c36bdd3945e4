/*
 * Turns multichannel audio into training features. Each block is decimated, high-pass filtered,
 * delay-aligned if an aligner exists and split into spectra, from which the chosen feature
 * extractor computes the output. The extractor also decides the channel counts, output block size
 * and delay that the mode reports. Steering and state calls do nothing, and the queries for
 * direction, volume and probability answer 0.
 */
#include "vexal/mode/TrainMode.h"

#include "vexal/Params.h"
#include "vexal/aec/TDE.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/mode/AECAFRefEcho.h"
#include "vexal/mode/Decimator.h"
#include "vexal/mode/DelayAligner.h"
#include "vexal/mode/HPF.h"
#include "vexal/mode/Spec.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/util/Error.h"

#include <cstring>

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, TrainMode";

}  // namespace

TrainMode::TrainMode(const Params* params, Vector* pilots)
    : params(params)
{
    const Params& p = *params;
    const int numchs = p.nummics + p.numrefs;
    const float fsout = static_cast<float>(p.fsout);
    try {
        decimator = new Decimator(numchs, p.fsin);
        hpf = new HPF(numchs, p.hpf_power);
        tde = buildDelayAligner(p);
        analyzer = new transform::PPFBankAnalyzer(numchs, static_cast<int>(fsout * p.block_size));
        // The analyzer has to exist by now, as Spec is sized by its bin count. The pilots are
        // passed on only for features 4 and 5.
        switch (p.train_feature) {
        case 0:
        case 1:
        case 2:
        case 3: feature = new Spec(params, analyzer->numBins()); break;
        case 4:
        case 5: feature = new AECAFRefEcho(params, pilots); break;
        default: raiseError(kPrefix, "Unknown feature: %d", p.train_feature);
        }
        spectra = new ComplexMatrix(numchs, analyzer->numBins());
    } catch (...) {
        // Frees a partly built chain, as the destructor will not run. This needs pointers that are
        // null until their object is built.
        release();
        throw;
    }
}

TrainMode::~TrainMode()
{
    release();
}

void TrainMode::release()
{
    delete spectra;
    spectra = nullptr;
    delete feature;
    feature = nullptr;
    delete analyzer;
    analyzer = nullptr;
    delete tde;
    tde = nullptr;
    delete hpf;
    hpf = nullptr;
    delete decimator;
    decimator = nullptr;
}

// Asks the extractor rather than params, so the counts follow the chosen feature.
int TrainMode::numMics() const
{
    return feature->numMics();
}

int TrainMode::numRefs() const
{
    return feature->numRefs();
}

int TrainMode::numOuts() const
{
    return feature->numOuts();
}

int TrainMode::inputBlockSize() const
{
    return static_cast<int>(static_cast<float>(params->fsin) * params->block_size);
}

int TrainMode::outputBlockSize() const
{
    return feature->outputBlockSize();
}

int TrainMode::delay() const
{
    return feature->delay();
}

void TrainMode::lock(int, const float*) {}

void TrainMode::unlock(int) {}

float TrainMode::look(int)
{
    return 0.0f;
}

void TrainMode::setLook(int, float) {}

void TrainMode::process(float* block, float* out)
{
    // The steps work in place and in this order; after this one, block is handled in frames of the
    // analyzer's block size, no longer the input size.
    decimator->process(block, block, inputBlockSize());
    hpf->process(block, block, analyzer->blockSize());
    // The aligner is optional, and a null pointer skips this step.
    if (tde)
        tde->process(block, block);
    analyzer->analyze(block, spectra);
    // Like every mode, the output is left at the start of block as well.
    feature->extract(spectra, block);
    // Two outputs of 160 frames copy 320 floats. A null out leaves the result in block alone, and
    // the same buffer is skipped because memcpy must not get overlapping ranges.
    if (out && out != block)
        std::memcpy(out, block, sizeof(float) * static_cast<size_t>(numOuts()) * outputBlockSize());
}

float TrainMode::doa(int)
{
    return 0.0f;
}

void TrainMode::resetDoa() {}

float TrainMode::volume(int)
{
    return 0.0f;
}

float TrainMode::prob(int)
{
    return 0.0f;
}

void TrainMode::save(std::ostream&) {}

void TrainMode::load(std::istream&) {}

// Passes on the extractor's pointer; release() deletes the extractor, so do not count on the
// result after the mode is gone.
ComplexMatrix* TrainMode::complexOutput()
{
    return feature->complexOutput();
}

Matrix* TrainMode::realOutput()
{
    return feature->realOutput();
}

}  // namespace mode
}  // namespace vexal
