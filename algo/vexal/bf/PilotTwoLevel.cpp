/*
 * Runs the block loop shared by the two-level beamformers and leaves the weighting rules and the
 * solver to derived classes. Each block is delayed to match the detector, its energy is split by
 * speech probability into target and interference rings, and it joins the block history. Then a
 * group of bins is solved again through resolve, which writes new taps into the mixer, and the
 * mixer filters the delayed block. The rings, the history and the bin cursor carry over from call
 * to call.
 */
#include "vexal/bf/PilotTwoLevel.h"

#include "vexal/bf/SecondLevel.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Vector.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/transform/BlockMixer.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"
#include "vexal/util/MemoryBudget.h"

#include <vector>

namespace vexal {
namespace bf {

using transform::BlockMixer;

namespace {

// Most past taps of the pilot PMWF beamformers (bf_power).
const int kMaxCausalTaps = 256;

}  // namespace

// Owns everything it points to except vad, which is borrowed. position is the ring column written
// next, shared by all bins and outputs; current is the next bin to solve.
struct PilotTwoLevelPrivate {
    int nummics = 0;
    int numouts = 0;
    int numbins = 0;
    int step = 0;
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
    ComplexMatrix* spectra = nullptr;
    SecondLevel* second = nullptr;
    BlockMixer* mixer = nullptr;
};

PilotTwoLevel::PilotTwoLevel(const char* prefix, int fcausallen, float beta, mode::VADAlgorithm* vad,
                             StateEstimate stateBytes)
    : pp(nullptr)
{
    // The sizes below are read from vad, so it is checked first. All refusals come before the
    // first allocation.
    VEXAL_ASSERT(vad != NULL);
    const int nummics = vad->numMics(), numouts = vad->numOuts(), numbins = vad->numBins();
    if (fcausallen < 0 || fcausallen > kMaxCausalTaps)
        raiseError(prefix, "Causal taps out of [0, %d]: %d", kMaxCausalTaps, fcausallen);
    // Written as a negated comparison so that NaN is refused too.
    if (!(beta >= 0.0f))
        raiseError(prefix, "Negative or undefined level: %f", beta);
    if (nummics < 2)
        raiseError(prefix, "At least two mics required: %d", nummics);
    if (numouts > nummics)
        raiseError(prefix, "No. of outputs exceeds no. of mics: %d, %d", numouts, nummics);
    // The cores grow with the square of the microphones times the length.
    requireStateBudget(stateBytes(nummics, numouts, numbins, vad->delay(), fcausallen), prefix,
                       "bf_power too large for %d mics and %d bins with numouts %d: %d", nummics, numbins, numouts,
                       fcausallen);
    pp = new PilotTwoLevelPrivate();
    pp->nummics = nummics;
    pp->numouts = numouts;
    pp->numbins = numbins;
    pp->vad = vad;
    // With 256 bins this solves 16 per block, so each bin is renewed every 16 blocks.
    pp->step = numbins / 16;
    // Built before the buffers because its transform size sets their length.
    pp->second = new SecondLevel(numbins, fcausallen);
    const int d = pp->second->size();
    pp->inputs = new ComplexTensor3(vad->delay() + 1, nummics, numbins);
    pp->aligned = new ComplexMatrix(nummics, numbins, true);
    // Zeroed rings make the columns not yet written count as silence in the first sums.
    pp->targetEnergies.assign(static_cast<size_t>(numbins) * numouts * (d / 2), 0.0f);
    pp->interfEnergies.assign(pp->targetEnergies.size(), 0.0f);
    pp->targetWeights = new Vector(numouts);
    pp->interfWeights = new Vector(numouts);
    pp->blocks = new ComplexTensor3(d, nummics, numbins);
    pp->spectra = new ComplexMatrix(nummics, d);
    pp->mixer = new BlockMixer(nummics, numouts, numbins, pp->second->taps());
    // Output k passes microphone k in each bin until resolve first replaces that bin's taps; the
    // check of numouts against nummics keeps filter (k, k) in range.
    pp->second->identityTaps(pp->mixer, numouts);
}

double PilotTwoLevel::sharedStateBytes(int nummics, int numouts, int numbins, int delay, int fcausallen)
{
    // Working in double keeps the products from overflowing an int, so an oversized request still
    // reaches the budget check as a large number.
    const double m = nummics, o = numouts;
    const double size = static_cast<double>(SecondLevel::sizeFor(numbins, fcausallen));
    const double taps = static_cast<double>(SecondLevel::tapsFor(numbins, fcausallen));
    const double bins = paddedCount(numbins);
    // Input history, block sequence and the mixer's histories and filters.
    const double blocks = ((delay + 1.0) * m + size * m + (m + o * m) * taps) * bins * sizeof(Complex);
    // The second level's window, sequences and spectra, and the two energy rings.
    const double transform = paddedCount(size) * (sizeof(float) + (2 + m) * sizeof(Complex));
    const double rings = 2.0 * numbins * o * (size / 2) * sizeof(float);
    return blocks + transform + rings;
}

PilotTwoLevel::~PilotTwoLevel()
{
    delete pp->inputs;
    delete pp->aligned;
    delete pp->targetWeights;
    delete pp->interfWeights;
    delete pp->blocks;
    delete pp->spectra;
    delete pp->second;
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
    return pp->vad->delay() + pp->second->lookahead();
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

// Renews the taps of one bin from the current history and rings. The weights must be set before
// solve, and the filters it returns are turned into taps at once, while they are still those of
// this bin.
void PilotTwoLevel::resolve(int bin)
{
    const int half = pp->second->size() / 2;
    pp->second->transform(pp->blocks, bin, pp->spectra);
    for (int o = 0; o < pp->numouts; ++o) {
        // Start of this bin and output's ring: with 2 outputs and half = 16, bin 3 and output 1
        // start at (3 * 2 + 1) * 16 = 112. The sums cover the whole ring, so the order of its
        // columns is irrelevant.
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
    pp->second->setTaps(filters, pp->numouts, pp->nummics, bin, pp->mixer);
}

void PilotTwoLevel::process(const ComplexMatrix* in, ComplexMatrix* out)
{
    VEXAL_ASSERT(in->numRows() == numMics() && in->numColumns() == numBins());
    VEXAL_ASSERT(out->numRows() == numOuts() && out->numColumns() == numBins());
    pp->inputs->pushRowSliceBack(in);
    // The history of delay + 1 blocks has its oldest block in slice 0; with a detector delay of 0
    // that is the block just pushed.
    pp->inputs->viewRowSlice(0, pp->aligned);
    // One energy, taken from the first channel over the whole row, serves all bins; the bins
    // differ just by their probabilities.
    const float e = BLAS::rowPower(pp->aligned, 0);
    const int half = pp->second->size() / 2;
    for (int o = 0; o < pp->numouts; ++o)
        for (int f = 0; f < pp->numbins; ++f) {
            const float p = pp->vad->binProb(o, f);
            const size_t i = (static_cast<size_t>(f) * pp->numouts + o) * half + pp->position;
            pp->targetEnergies[i] = p * e;
            pp->interfEnergies[i] = interferenceEnergy(p, e);
        }
    // Advances once per block, after all bins and outputs have written the same column, and wraps
    // to overwrite the oldest one.
    pp->position = (pp->position + 1) % half;
    pp->blocks->pushRowSliceBack(pp->aligned);
    // Runs after the rings and the history have taken in this block and before the mix, so new
    // taps already apply to the current output.
    for (int i = 0; i < pp->step; ++i) {
        resolve(pp->current);
        pp->current = (pp->current + 1) % pp->numbins;
    }
    pp->mixer->mix(pp->aligned, out);
}

// No steering estimate is formed here, so callers must accept null.
ComplexTensor3* PilotTwoLevel::sslData()
{
    return nullptr;
}

int PilotTwoLevel::secondLevelSize() const
{
    return pp->second->size();
}

BlockMixer* PilotTwoLevel::mixer()
{
    return pp->mixer;
}

void PilotTwoLevel::save(std::ostream&) const {}

void PilotTwoLevel::load(std::istream&) {}

}  // namespace bf
}  // namespace vexal
