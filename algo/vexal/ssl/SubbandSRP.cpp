/*
 * Estimates one direction of arrival from a running spatial covariance of the microphone spectra.
 * The constructor checks the parameters, then precomputes unit-length steering vectors for every
 * grid point and band bin. process() crops each block to the band, optionally weights it by voice
 * activity and folds it into cov. doa() derives a phase-transformed copy, scores the grid
 * directions in range against it and returns the peak. cov links the two calls, and resetDoa()
 * clears it.
 */
#include "vexal/ssl/SubbandSRP.h"

#include "vexal/Params.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/ssl/Array.h"
#include "vexal/ssl/DOASpectrum.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"
#include "vexal/util/MemoryBudget.h"

#include <vector>

namespace vexal {
namespace ssl {

namespace {

const char* const kPrefix = "vexal, SubbandSRP";
// A tenth of a degree; finer grids only cost memory (scans x mics x bins).
const int kMaxScans = 3600;

void checkParams(const Params* p, const mode::VADAlgorithm* vad)
{
    // Written as a negated comparison so that NaN is refused as well; the elevation and band tests
    // do the same.
    if (!(p->fsout > 0))
        raiseError(kPrefix, "Sample rate must be positive: %d", p->fsout);
    if (p->nummics <= 1)
        raiseError(kPrefix, "At least two mics required: %d", p->nummics);
    if (p->numouts <= 0)
        raiseError(kPrefix, "No. of outputs must be positive: %d", p->numouts);
    // The peak search needs a step between two grid points.
    if (p->ssl_numscans < 2 || p->ssl_numscans > kMaxScans)
        raiseError(kPrefix, "No. of scans out of [2, %d]: %d", kMaxScans, p->ssl_numscans);
    if (!(p->ssl_elevation >= -90.0f && p->ssl_elevation <= 90.0f))
        raiseError(kPrefix, "Elevation out of [-90, 90]: %f", p->ssl_elevation);
    if (!(p->ssl_f_low >= 0 && p->ssl_f_high >= 0 && p->ssl_f_high <= p->fsout / 2.0) ||
        !(p->ssl_f_low < p->ssl_f_high))
        raiseError(kPrefix, "Frequency band out of range: %d, %d", p->ssl_f_low, p->ssl_f_high);
    // The getters report the detector's sizes, so the configured output count has to agree with
    // it.
    if (p->numouts != vad->numOuts())
        raiseError(kPrefix, "No. of vad outputs not match: %d, %d", vad->numOuts(), p->numouts);
}

}  // namespace

struct SubbandSRPPrivate {
    // Weight of the old covariance in each update; exactly 1 selects plain accumulation.
    float forget = 1.0f;
    int binLow = 0;
    int binHigh = 0;
    bool useVad = false;
    // Borrowed: the destructor does not delete it, so it must outlive this object.
    mode::VADAlgorithm* vad = nullptr;
    // Working copy of the current block, mics by band bins, which process() may scale without
    // touching the caller's data.
    ComplexMatrix* band = nullptr;
    DOASpectrum* spectrum = nullptr;
    std::vector<ComplexMatrix*> steer;
    // The statistic carried from block to block, mics by mics for each band bin.
    ComplexTensor3* cov = nullptr;
    // Rebuilt from cov on every doa() call, so it carries nothing over.
    ComplexTensor3* phat = nullptr;
    Vector* srp = nullptr;
};

SubbandSRP::SubbandSRP(const Params* params, mode::VADAlgorithm* vad) : pp(nullptr)
{
    // Comes first because the sizes and bin indices below rely on checked values. The parameters
    // are read only during construction, so later changes to them have no effect here.
    checkParams(params, vad);
    const int nummics = params->nummics;
    const float fs = static_cast<float>(params->fsout);
    const int blocksize = static_cast<int>(fs * params->block_size);
    const transform::PPFBankAnalyzer analyzer(nummics, blocksize);
    const int binLow = analyzer.freqToBin(fs, static_cast<float>(params->ssl_f_low));
    const int binHigh = analyzer.freqToBin(fs, static_cast<float>(params->ssl_f_high));
    // Inclusive of both edges: bins 4 to 9 give 6 columns.
    const int numscanbins = binHigh - binLow + 1;
    // A steering matrix per grid point: a fine grid over many mics would not fit the machine.
    requireStateBudget(stateBytes(nummics, params->ssl_numscans, numscanbins), kPrefix,
                       "ssl_numscans too large for %d mics and %d bins: %d", nummics, numscanbins,
                       params->ssl_numscans);
    pp = new SubbandSRPPrivate();
    pp->forget = params->ssl_forget;
    pp->useVad = params->vad_algorithm != 0;
    pp->vad = vad;
    pp->binLow = binLow;
    pp->binHigh = binHigh;
    pp->band = new ComplexMatrix(nummics, numscanbins);
    pp->spectrum = new DOASpectrum(params->ssl_numscans);
    // Limits which points doa() scores; the steering grid still covers the full circle.
    if (params->ssl_halfscan)
        pp->spectrum->setRange(-90.0f, 90.0f);
    Array array(nummics);
    for (int m = 0; m < nummics; ++m)
        array.setPosition(m, params->miccoor[m][0], params->miccoor[m][1], params->miccoor[m][2]);
    // Scratch vector, overwritten for each bin and stored column by column.
    ComplexVector a(nummics);
    for (int i = 0; i < params->ssl_numscans; ++i) {
        ComplexMatrix* s = new ComplexMatrix(nummics, numscanbins);
        const float az = pp->spectrum->azimuthAt(i);
        for (int k = 0; k < numscanbins; ++k) {
            array.steering(az, params->ssl_elevation, analyzer.binToFreq(fs, pp->binLow + k), &a);
            BLAS::normalize(&a, &a);
            s->setColumn(k, &a);
        }
        // The push order makes steer[i] belong to azimuthAt(i), which doa() relies on.
        pp->steer.push_back(s);
    }
    pp->cov = new ComplexTensor3(nummics, nummics, numscanbins);
    pp->phat = new ComplexTensor3(nummics, nummics, numscanbins);
    pp->srp = new Vector(numscanbins);
}

double SubbandSRP::stateBytes(int nummics, int numscans, int numbins)
{
    // Double arithmetic avoids int overflow for large grids. For 8 mics and 72 scans the complex
    // part is 8 + 576 + 128 = 712 rows of bins.
    const double m = nummics, bins = paddedCount(numbins);
    // Band, the steering grid and the two covariances, the score row, and the grid's azimuths and values.
    return (m + numscans * m + 2 * m * m) * bins * sizeof(Complex) + bins * sizeof(float) +
           2.0 * numscans * sizeof(float);
}

SubbandSRP::~SubbandSRP()
{
    for (ComplexMatrix* s : pp->steer)
        delete s;
    delete pp->band;
    delete pp->spectrum;
    delete pp->cov;
    delete pp->phat;
    delete pp->srp;
    delete pp;
}

int SubbandSRP::numMics() const
{
    return pp->vad->numMics();
}

int SubbandSRP::numOuts() const
{
    return pp->vad->numOuts();
}

int SubbandSRP::numBins() const
{
    return pp->vad->numBins();
}

int SubbandSRP::delay() const
{
    return pp->spectrum->numScans();
}

void SubbandSRP::process(const ComplexMatrix* data)
{
    // Expects the full spectrum, not just the band; the crop follows below.
    VEXAL_ASSERT(data->numRows() == numMics() && data->numColumns() == numBins());
    data->getSubMatrix(0, pp->binLow, pp->band);
    const int rows = pp->band->numRows(), cols = pp->band->numColumns();
    if (pp->useVad) {
        Complex** b = pp->band->data();
        for (int k = 0; k < cols; ++k) {
            // Output 0 of the detector is used, at the full-spectrum bin that matches column k.
            const float p = pp->vad->binProb(0, pp->binLow + k);
            for (int m = 0; m < rows; ++m) {
                // Scaling the amplitude by p scales this block's covariance by p squared: a
                // probability of 0.5 leaves a quarter of its weight.
                b[m][k].re *= p;
                b[m][k].im *= p;
            }
        }
    }
    // At 0.95 the old covariance keeps 0.95 and the block adds 0.05. At exactly 1 that rule would
    // give new blocks zero weight, so both sides get weight 1 and the covariance sums up instead.
    if (pp->forget != 1.0f)
        BLAS::updateCovariance(pp->forget, pp->cov, static_cast<float>(1.0 - pp->forget), pp->band, pp->cov);
    else
        BLAS::updateCovariance(1.0f, pp->cov, 1.0f, pp->band, pp->cov);
}

// The output number is ignored: the covariance is shared, so every output gets the same direction.
float SubbandSRP::doa(int, int* index, float* value)
{
    // Written to a separate tensor because later updates still need the magnitudes in cov.
    BLAS::phaseTransform(1e-6f, pp->cov, pp->phat);
    int lower = 0, upper = 0;
    pp->spectrum->range(&lower, &upper);
    float* values = pp->spectrum->values();
    for (int i = lower; i <= upper; ++i) {
        // Gives the steered power for each bin, and the sum over the band is the score of
        // direction i.
        BLAS::quadraticForm(pp->phat, pp->steer[i], pp->srp);
        values[i] = BLAS::sum(pp->srp);
    }
    int pidx = 0;
    float pval = 0.0f;
    const float az = pp->spectrum->peak(&pidx, &pval);
    if (index)
        *index = pidx;
    if (value)
        *value = pval;
    return az;
}

void SubbandSRP::resetDoa()
{
    // Without this, old blocks would keep steering the next estimate. Forgetting factor, steering
    // grid and search range stay as configured.
    pp->cov->fill(0.0f, 0.0f);
    pp->spectrum->clear();
}

void SubbandSRP::save(std::ostream&) const {}

void SubbandSRP::load(std::istream&) {}

}  // namespace ssl
}  // namespace vexal
