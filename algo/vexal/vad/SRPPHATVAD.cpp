/*
 * Turns multichannel blocks into one speech probability for a sector around the look azimuth. The
 * constructor checks the settings, builds the buffers and computes steering vectors; setLook
 * recomputes them when the azimuth changes. For each block loud enough, process updates a smoothed
 * covariance, takes the strongest response over the fan, stores it in a history and feeds it to
 * the two-state model. The history serves twice: it sets the model's Gaussians at the end of
 * start-up, and again whenever lock splits it into noise and keyword parts.
 */
#include "vexal/vad/SRPPHATVAD.h"

#include "vexal/Params.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/ssl/Angles.h"
#include "vexal/ssl/Array.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"
#include "vexal/util/Numeric.h"
#include "vexal/vad/CHMM.h"
#include "vexal/vad/LevelModel.h"

#include <cmath>
#include <vector>

namespace vexal {
namespace vad {

namespace {

const char* const kPrefix = "vexal, SRPPHATVAD";
const int kHistory = 200;
const int kDefaultLockBlocks = 100;

// Refuses what the detector's arithmetic cannot take, before anything is built.
void checkParams(const Params* p)
{
    if (!(p->fsout > 0))
        raiseError(kPrefix, "Sample rate must be positive: %d", p->fsout);
    if (p->nummics <= 0)
        raiseError(kPrefix, "No. of mics must be positive: %d", p->nummics);
    if (p->ssl_numscans <= 0)
        raiseError(kPrefix, "No. of scans must be positive: %d", p->ssl_numscans);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(p->ssl_elevation >= -90.0f && p->ssl_elevation <= 90.0f))
        raiseError(kPrefix, "Elevation out of [-90, 90]: %f", p->ssl_elevation);
    // The upper edge may reach half the sample rate, 8000 at 16000; a low edge below the high one
    // keeps the scan band from being empty.
    if (!(p->ssl_f_low >= 0 && p->ssl_f_high >= 0 && p->ssl_f_high <= p->fsout / 2.0f) ||
        !(p->ssl_f_low < p->ssl_f_high))
        raiseError(kPrefix, "Frequency band out of range: %d, %d", p->ssl_f_low, p->ssl_f_high);
    if (!(p->vad_forget >= 0.0f && p->vad_forget <= 1.0f))
        raiseError(kPrefix, "Smoothing out of [0, 1]: %f", p->vad_forget);
    // Beyond half the circle the fan only repeats directions.
    if (!(p->vad_target_radius > 0.0f && p->vad_target_radius <= 180.0f))
        raiseError(kPrefix, "Target radius out of (0, 180]: %f", p->vad_target_radius);
}

}  // namespace

struct SRPPHATVADPrivate {
    transform::PPFBankAnalyzer* analyzer = nullptr;
    ssl::Array* array = nullptr;
    float fs = 0.0f;
    int binLow = 0;
    int binHigh = 0;
    float elevation = 0.0f;
    // Lies outside the range of a wrapped angle, so the first setLook cannot take its early return
    // and fills the steering matrices.
    float lookAngle = -500.0f;
    float step = 10.0f;
    int halfScans = 0;
    float forget = 0.0f;
    ComplexMatrix* band = nullptr;
    std::vector<ComplexMatrix*> steer;
    ComplexTensor3* cov = nullptr;
    Vector* srp = nullptr;
    Vector* history = nullptr;
    CHMM* hmm = nullptr;
    // Counts down the louder blocks still needed to fill the history once.
    int initBlocks = kHistory;
    float speechProb = 0.8f;
    ComplexVector* scratch = nullptr;

    // Both end bins belong to the band: bins 10 to 40 make 31.
    int numScanBins() const { return binHigh - binLow + 1; }
};

SRPPHATVAD::SRPPHATVAD(const Params* params) : pp(nullptr)
{
    checkParams(params);
    pp = new SRPPHATVADPrivate();
    const int nummics = params->nummics;
    const int blocksize = static_cast<int>(static_cast<float>(params->fsout) * params->block_size);
    pp->analyzer = new transform::PPFBankAnalyzer(nummics, blocksize);
    pp->array = new ssl::Array(nummics);
    for (int m = 0; m < nummics; ++m)
        pp->array->setPosition(m, params->miccoor[m][0], params->miccoor[m][1], params->miccoor[m][2]);
    pp->fs = static_cast<float>(params->fsout);
    // 0 selects the default of 0.8, by which a new block enters the covariance with weight 0.2.
    pp->forget = params->vad_forget == 0.0f ? 0.8f : params->vad_forget;
    pp->binLow = pp->analyzer->freqToBin(pp->fs, static_cast<float>(params->ssl_f_low));
    pp->binHigh = pp->analyzer->freqToBin(pp->fs, static_cast<float>(params->ssl_f_high));
    pp->elevation = params->ssl_elevation;
    // The divisor has to match step. A radius of 25 gives 2, hence 5 directions from -20 to 20
    // degrees; below 10 only the look direction is left.
    pp->halfScans = static_cast<int>(params->vad_target_radius / 10.0f);
    const int numscanbins = pp->numScanBins();
    pp->band = new ComplexMatrix(nummics, numscanbins);
    for (int i = 0; i < 2 * pp->halfScans + 1; ++i)
        pp->steer.push_back(new ComplexMatrix(nummics, numscanbins));
    pp->cov = new ComplexTensor3(nummics, nummics, numscanbins);
    pp->srp = new Vector(numscanbins);
    pp->history = new Vector(kHistory);
    pp->scratch = new ComplexVector(nummics);
    pp->hmm = new CHMM();
    applyLevelModelSettings(pp->hmm, params);
    // Comes last because it needs the microphone positions, band edges, elevation, steering
    // matrices and scratch vector set above.
    setLook(0, params->bf_look);
}

SRPPHATVAD::~SRPPHATVAD()
{
    for (ComplexMatrix* s : pp->steer)
        delete s;
    delete pp->analyzer;
    delete pp->array;
    delete pp->band;
    delete pp->cov;
    delete pp->srp;
    delete pp->history;
    delete pp->scratch;
    delete pp->hmm;
    delete pp;
}

int SRPPHATVAD::numMics() const
{
    return pp->array->numElements();
}

int SRPPHATVAD::numOuts() const
{
    return 1;
}

int SRPPHATVAD::numBins() const
{
    return pp->analyzer->numBins();
}

int SRPPHATVAD::delay() const
{
    return decisionDelay(numBins());
}

float SRPPHATVAD::look(int) const
{
    return pp->lookAngle;
}

void SRPPHATVAD::setLook(int, float azimuth)
{
    const float a = ssl::wrapDegrees(azimuth);
    // The comparison uses the wrapped angle, so an equivalent azimuth one full turn away costs
    // nothing; the other inputs of the steering vectors are fixed at construction.
    if (a == pp->lookAngle)
        return;
    pp->lookAngle = a;
    for (int i = 0; i < static_cast<int>(pp->steer.size()); ++i) {
        // With halfScans 2, i runs from 0 to 4 and the offsets from -20 to 20 degrees; the sum is
        // wrapped again because it may cross the end of the circle.
        const float d = ssl::wrapDegrees(static_cast<float>(i - pp->halfScans) * pp->step + a);
        for (int k = pp->binLow; k <= pp->binHigh; ++k) {
            const float f = pp->analyzer->binToFreq(pp->fs, k);
            pp->array->steering(d, pp->elevation, f, pp->scratch);
            BLAS::normalize(pp->scratch, pp->scratch);
            pp->steer[i]->setColumn(k - pp->binLow, pp->scratch);
        }
    }
}

void SRPPHATVAD::lock(int, const float* kwlen)
{
    // The keyword's blocks are the newest of the history, at least one and at
    // most the default; a length that is not a number or negative means none.
    int count = kDefaultLockBlocks;
    if (kwlen && std::isfinite(kwlen[0]) && kwlen[0] >= 0.0f) {
        const float blocks = std::trunc(kwlen[0]);
        // The limits are applied before the cast, since converting a float too large for int is
        // undefined. A length of 30.7 gives 30 blocks, a null pointer 100.
        count = blocks < 1.0f ? 1 : (blocks > kDefaultLockBlocks ? kDefaultLockBlocks : static_cast<int>(blocks));
    }
    const float* h = pp->history->data();
    float mean = 0.0f, var = 0.0f;
    // The older values describe noise. As count is at most 100, at least 100 values remain for it;
    // a count of 30 leaves 170.
    BLAS::meanVariance(h, kHistory - count, &mean, &var);
    pp->hmm->setGaussian(0, mean, var);
    BLAS::meanVariance(h + kHistory - count, count, &mean, &var);
    pp->hmm->setGaussian(1, mean, var);
}

void SRPPHATVAD::unlock(int) {}

void SRPPHATVAD::process(const ComplexMatrix* data)
{
    VEXAL_ASSERT(data->numRows() == numMics() && data->numColumns() == numBins());
    const int numscanbins = pp->numScanBins();
    data->getSubMatrix(0, pp->binLow, pp->band);
    // Mean power per band bin of the first channel, taken before the normalisation below
    // overwrites the band.
    const float level = powerToDb(BLAS::rowPower(pp->band, 0) / static_cast<float>(numscanbins));
    // A quiet block leaves covariance, history, start-up count and the last probability untouched.
    if (level < -55.0f)
        return;
    BLAS::normalizeColumns(pp->band, pp->band);
    BLAS::updateCovariance(pp->forget, pp->cov, 1.0f - pp->forget, pp->band, pp->cov);
    // Starting from 0 keeps the result at 0 when no direction gives a positive sum.
    float m = 0.0f;
    for (ComplexMatrix* s : pp->steer) {
        BLAS::quadraticForm(pp->cov, s, pp->srp);
        const float v = BLAS::sum(pp->srp);
        if (v > m)
            m = v;
    }
    // The newest value goes to the end, the order lock relies on.
    pp->history->shiftLeft(m);
    if (pp->initBlocks > 0) {
        pp->initBlocks -= 1;
        // Reached once, when the history holds 200 real values. With mean 12, variance 4 and a
        // minimum SNR of 6, noise gets (12, 4) and speech (18, 24). Earlier start-up blocks fall
        // through to the model with its initial Gaussians.
        if (pp->initBlocks == 0) {
            float mean = 0.0f, var = 0.0f;
            BLAS::meanVariance(pp->history->data(), kHistory, &mean, &var);
            pp->hmm->setGaussian(0, mean, var);
            pp->hmm->setGaussian(1, pp->hmm->minSNR() + mean, var + 20.0f);
            pp->speechProb = 0.8f;
            return;
        }
    }
    // Index 1 is the speech state, the one given the keyword's statistics in lock.
    pp->speechProb = pp->hmm->update(m)[1];
}

float SRPPHATVAD::binProb(int, int) const
{
    return pp->speechProb;
}

void SRPPHATVAD::save(std::ostream&) const {}

void SRPPHATVAD::load(std::istream&) {}

void SRPPHATVAD::print() const
{
    pp->hmm->print();
}

}  // namespace vad
}  // namespace vexal
