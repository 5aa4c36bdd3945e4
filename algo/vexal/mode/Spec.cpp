/*
 * Turns a block of multichannel spectra into power or log-power values per channel and bin. The
 * input is copied into an owned buffer and scaled there, so the caller's spectra stay unchanged;
 * squared magnitudes then go to a second owned buffer, where the log is taken if the feature asks
 * for it. The two output accessors hand out these buffers, whose contents the next extract
 * overwrites.
 */
#include "vexal/mode/Spec.h"

#include "vexal/Params.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/Matrix.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

#include <cmath>

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, Spec";

}  // namespace

Spec::Spec(const Params* params, int numBins)
    : params(params), numbins(numBins), scaledSpectrum(nullptr), featureValues(nullptr)
{
    const Params& p = *params;
    if (p.train_feature < 0 || p.train_feature > 3)
        raiseError(kPrefix, "Unknown spec feature: %d", p.train_feature);
    // Each microphone and reference row yields one output row, so 4 mics and 2 references need
    // numouts 6. Both checks come before the allocations, so a refusal leaves no buffer behind.
    if (p.numouts != p.nummics + p.numrefs)
        raiseError(kPrefix, "No. of output channels not match: %d, %d", p.numouts, p.nummics + p.numrefs);
    scaledSpectrum = new ComplexMatrix(p.numouts, numbins);
    featureValues = new Matrix(p.numouts, numbins);
}

Spec::~Spec()
{
    delete scaledSpectrum;
    delete featureValues;
}

int Spec::numMics() const
{
    return params->nummics;
}

int Spec::numRefs() const
{
    return params->numrefs;
}

int Spec::numOuts() const
{
    return params->numouts;
}

int Spec::numBins() const
{
    return numbins;
}

int Spec::outputBlockSize() const
{
    // The product is cut to a whole number: fsout 16000 and block_size 0.016 give 256.
    return static_cast<int>(static_cast<float>(params->fsout) * params->block_size);
}

int Spec::delay() const
{
    return 0;
}

void Spec::extract(const ComplexMatrix* datain, float* out)
{
    VEXAL_ASSERT(datain->numRows() == numMics() + numRefs() && datain->numColumns() == numbins);
    scaledSpectrum->copy(datain);
    const int feature = params->train_feature;
    // Scaling happens before squaring, so power grows by the square of the factor: 32768 squared
    // for features 0 and 1, 32768 for feature 3. A magnitude of 0.5 under feature 3 becomes power
    // 0.25 * 32768 = 8192, and its log feature is ln(8193), about 9.01.
    switch (feature) {
    case 0:
    case 1: BLAS::scale(32768.0f, scaledSpectrum, scaledSpectrum); break;
    case 2: break;
    case 3: BLAS::scale(std::sqrt(32768.0f), scaledSpectrum, scaledSpectrum); break;
    default: raiseError(kPrefix, "Unknown spec feature: %d", feature);
    }
    BLAS::abs2(scaledSpectrum, featureValues);
    // Adding 1 maps zero power to 0 and keeps the logarithm from going negative or infinite.
    if (feature == 1 || feature == 3) {
        float** v = featureValues->data();
        for (int r = 0; r < featureValues->numRows(); ++r)
            for (int b = 0; b < numbins; ++b)
                v[r][b] = std::log(v[r][b] + 1.0f);
    }
    if (out)
        featureValues->toInterleaved(out);
}

ComplexMatrix* Spec::complexOutput()
{
    return scaledSpectrum;
}

Matrix* Spec::realOutput()
{
    return featureValues;
}

}  // namespace mode
}  // namespace vexal
