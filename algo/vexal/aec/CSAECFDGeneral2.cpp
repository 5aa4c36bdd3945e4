/*
 * Cancels echo in one microphone with two multi-block filters per reference. The main filter
 * adapts; the backup changes only when a bin is copied or cleared, and for each bin the output
 * comes from whichever of main residual, backup residual and microphone has the least power.
 * Adaptation starts once the references have been loud for a run of blocks, and a further count of
 * active blocks marks the filter as converged, which enables the finer step controls. process
 * expects one call per block in time order, since histories, averages and counters carry over.
 */
#include "vexal/aec/CSAECFDGeneral2.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"

#include <cmath>
#include <memory>
#include <vector>

namespace vexal {
namespace aec {

namespace {

// Recursive averages: new = 0.01 current + 0.99 previous.
constexpr float kSmoothing = 0.01f;
// Keeping 0.99 per block gives the averages a memory of about 100 blocks.
constexpr float kKeep = 0.99f;
// Guards divisions against zero powers and is also the lowest power limit applied to the output.
constexpr float kFloor = 1e-7f;

using MatrixList = std::vector<std::unique_ptr<ComplexMatrix>>;

MatrixList makeMatrices(int count, int rows, int cols)
{
    MatrixList list;
    for (int i = 0; i < count; ++i)
        list.emplace_back(new ComplexMatrix(rows, cols));
    return list;
}

}  // namespace

// State kept between blocks. Filters and reference histories hold one aflen x numbins matrix per
// reference, and row t of a filter pairs with row t of the history.
struct CSAECFDGeneral2Private {
    int numrefs;
    int numbins;
    int aflen;
    int hibin;
    int lobin;

    float stepsize = 0.15f;
    float idlestep = 0.0f;
    // Convergence is counted only at exactly 1; values above 0 also let the started flag be set.
    int gate = 1;
    int usebackup = 1;
    int proportionate = 1;
    float propmix = 0.5f;
    // 0 adapts before the output is formed, 1 adapts after it, and other values leave the main
    // filter to change only by copies from the backup.
    int updateafter = 0;
    int iterations = 1;
    // 1 shrinks the step when the residual is large against the reference, 2 scales down the error
    // itself; both act only after convergence.
    int errormode = 0;
    int normmode = 0;
    float normweight = 1.0f;

    std::unique_ptr<ComplexVector> grad;
    std::unique_ptr<ComplexVector> refRow;  // view on one reference row
    MatrixList refhist;
    MatrixList mainfilter;
    MatrixList backupfilter;
    std::unique_ptr<Vector> tapweights;
    std::unique_ptr<ComplexVector> mainerror, scalederror, backuperror, mainecho, backupecho;
    std::unique_ptr<Matrix> refpow, refpowavg, refpowinv;
    std::unique_ptr<Vector> micpow, micpowavg;
    std::unique_ptr<Vector> mainerrpow, backuperrpow, mainerrpowavg, backuperrpowavg;
    std::unique_ptr<Matrix> steps;
    std::unique_ptr<Vector> stepfactor;
    // Blocks since the bin was last reset, capped at holdmax; copies between the filters wait
    // until the cap is reached.
    std::vector<int> holdcount;
    int holdmax = 8;
    // Latches: process sets started, active and converged but never clears the first or the last.
    int started = 0;
    int active = 0;
    int activityreset;
    int activitycount;
    int converged = 0;
    float levelthreshold = -5.0f;
    float steplimit = 0.03f;
    int convergecount;
    int convergestart;
};

CSAECFDGeneral2::CSAECFDGeneral2(int fs, int numrefs, int aflen, int numbins) : pp(nullptr)
{
    VEXAL_ASSERT(fs > 0);
    VEXAL_ASSERT(numrefs == 1 || numrefs == 2);
    VEXAL_ASSERT(numbins > 0);
    std::unique_ptr<CSAECFDGeneral2Private> p(new CSAECFDGeneral2Private());
    // A length of 0 or less selects 15 blocks.
    const int L = aflen > 0 ? aflen : 15;
    const int K = numbins;
    p->numrefs = numrefs;
    p->numbins = K;
    p->aflen = L;
    // Bin width in Hz, with the numbins bins spanning half the sampling rate. For fs = 16000 and
    // 256 bins it is 31.25, so hibin = 110 - 1 = 109 and lobin = 10 - 1 = 9; both ends are
    // included in the gate's sum.
    const float w = static_cast<float>(fs) / static_cast<float>(2 * K);
    p->hibin = static_cast<int>(3450.0f / w + 0.5f) - 1;
    p->lobin = static_cast<int>(300.0f / w + 0.5f) - 1;
    p->grad.reset(new ComplexVector(K));
    p->refRow.reset(new ComplexVector(K, true));
    p->refhist = makeMatrices(numrefs, L, K);
    p->mainfilter = makeMatrices(numrefs, L, K);
    p->backupfilter = makeMatrices(numrefs, L, K);
    p->tapweights.reset(new Vector(L));
    // Used by the first proportionate adaptation after convergence, because adapt runs before
    // updateTapWeights replaces these values.
    p->tapweights->fill(0.8f / L);
    p->mainerror.reset(new ComplexVector(K));
    p->scalederror.reset(new ComplexVector(K));
    p->backuperror.reset(new ComplexVector(K));
    p->mainecho.reset(new ComplexVector(K));
    p->backupecho.reset(new ComplexVector(K));
    p->refpow.reset(new Matrix(numrefs, K));
    p->refpowavg.reset(new Matrix(numrefs, K));
    p->refpowinv.reset(new Matrix(numrefs, K));
    p->micpow.reset(new Vector(K));
    p->micpowavg.reset(new Vector(K));
    p->mainerrpow.reset(new Vector(K));
    p->backuperrpow.reset(new Vector(K));
    p->mainerrpowavg.reset(new Vector(K));
    p->backuperrpowavg.reset(new Vector(K));
    p->steps.reset(new Matrix(numrefs, K));
    p->stepfactor.reset(new Vector(K));
    p->stepfactor->fill(1.0f);
    p->holdcount.assign(static_cast<size_t>(K), 0);
    // Counters start negative and run up to 0. With fs = 16000 and 256 bins, 800 / 256 + 1 = 4.125
    // gives -4 here, and 62.5 + 1 gives -63 for convergestart.
    p->activityreset = -static_cast<int>(static_cast<float>(fs) * 0.05f / K + 1.0f);
    p->activitycount = p->activityreset;
    p->convergestart = -static_cast<int>(static_cast<float>(fs) / K + 1.0f);
    p->convergecount = p->convergestart;
    pp = p.release();
}

CSAECFDGeneral2::~CSAECFDGeneral2()
{
    delete pp;
}

int CSAECFDGeneral2::numRefs() const { return pp->numrefs; }
int CSAECFDGeneral2::numBins() const { return pp->numbins; }
int CSAECFDGeneral2::filterLength() const { return pp->aflen; }
bool CSAECFDGeneral2::isActive() const { return pp->active != 0; }
bool CSAECFDGeneral2::isConverged() const { return pp->converged != 0; }
int CSAECFDGeneral2::lowBin() const { return pp->lobin; }
int CSAECFDGeneral2::highBin() const { return pp->hibin; }
int CSAECFDGeneral2::activityReset() const { return pp->activityreset; }
int CSAECFDGeneral2::convergeCountStart() const { return pp->convergestart; }

void CSAECFDGeneral2::setReserved(float) {}
void CSAECFDGeneral2::setStepSize(float value) { pp->stepsize = value; }
void CSAECFDGeneral2::setIdleStep(float value) { pp->idlestep = value; }
void CSAECFDGeneral2::setGate(int value) { pp->gate = value; }
void CSAECFDGeneral2::setBackupFilter(int value) { pp->usebackup = value; }
void CSAECFDGeneral2::setProportionate(int value) { pp->proportionate = value; }
void CSAECFDGeneral2::setProportionMix(float value) { pp->propmix = value; }
void CSAECFDGeneral2::setUpdateAfterOutput(int value) { pp->updateafter = value; }
void CSAECFDGeneral2::setIterations(int value) { pp->iterations = value; }
void CSAECFDGeneral2::setErrorMode(int value) { pp->errormode = value; }
void CSAECFDGeneral2::setNormMode(int value) { pp->normmode = value; }
void CSAECFDGeneral2::setNormWeight(float value) { pp->normweight = value; }

// Sums filter times history over references and rows, separately in each bin, into mainecho or
// backupecho. The history must already contain the current reference block.
void CSAECFDGeneral2::runFilter(bool backup)
{
    CSAECFDGeneral2Private* p = pp;
    const MatrixList& filters = backup ? p->backupfilter : p->mainfilter;
    Complex* echo = (backup ? p->backupecho : p->mainecho)->data();
    const int K = p->numbins;
    for (int k = 0; k < K; ++k)
        echo[k] = Complex{0.0f, 0.0f};
    for (int r = 0; r < p->numrefs; ++r) {
        const Complex* const* f = filters[r]->data();
        const Complex* const* x = p->refhist[r]->data();
        for (int t = 0; t < p->aflen; ++t)
            for (int k = 0; k < K; ++k)
                echo[k] = complexAdd(echo[k], complexMultiply(f[t][k], x[t][k]));
    }
}

// Adds step x tap weight x conj(history) x error to the main filter. It reads scalederror and
// steps, so process must have filled both for this block; the backup filter is left alone.
void CSAECFDGeneral2::adapt()
{
    CSAECFDGeneral2Private* p = pp;
    const int K = p->numbins;
    const bool prop = p->proportionate == 1 && p->converged == 1;
    const float* tw = p->tapweights->data();
    const Complex* err = p->scalederror->data();
    Complex* grad = p->grad->data();
    for (int r = 0; r < p->numrefs; ++r) {
        const float* step = p->steps->data()[r];
        Complex* const* f = p->mainfilter[r]->data();
        const Complex* const* x = p->refhist[r]->data();
        for (int t = 0; t < p->aflen; ++t) {
            // Until proportionate adaptation applies, the taps share the step equally, for
            // instance 1/15 each for 15 blocks.
            const float g = prop ? tw[t] : 1.0f / p->aflen;
            for (int k = 0; k < K; ++k) {
                Complex v = complexConjMultiply(x[t][k], err[k]);
                v = Complex{v.re * step[k], v.im * step[k]};
                grad[k] = Complex{v.re * g, v.im * g};
                f[t][k] = complexAdd(f[t][k], grad[k]);
            }
        }
    }
}

// Gives rows with larger coefficients a larger share of the step, so the strong parts of the echo
// path adapt faster. The references are summed together and share one weight per row.
void CSAECFDGeneral2::updateTapWeights()
{
    CSAECFDGeneral2Private* p = pp;
    if (!(p->proportionate == 1 && p->converged == 1))
        return;
    const int L = p->aflen;
    float* tw = p->tapweights->data();
    float total = 0.0f;
    for (int t = 0; t < L; ++t) {
        float e = 0.0f;
        for (int r = 0; r < p->numrefs; ++r) {
            const Complex* f = p->mainfilter[r]->data()[t];
            // The floor keeps total above zero while the filter is still all zero.
            for (int k = 0; k < p->numbins; ++k)
                e += std::sqrt(complexAbs2(f[k])) + kFloor;
        }
        tw[t] = e;
        total += e;
    }
    // The even share keeps small rows adapting. With propmix 0.5 and row sums 3 and 1, the weights
    // are 0.37125 + 0.25 = 0.62125 and 0.12375 + 0.25 = 0.37375, together 0.995.
    for (int t = 0; t < L; ++t)
        tw[t] = p->propmix * tw[t] * 0.99f / total + (1.0f - p->propmix) / L;
}

void CSAECFDGeneral2::process(const ComplexVector* mic, const ComplexMatrix* ref, ComplexVector* nearend,
                              ComplexVector* echo)
{
    CSAECFDGeneral2Private* p = pp;
    const int K = p->numbins;
    const int R = p->numrefs;
    const int L = p->aflen;
    VEXAL_ASSERT(mic->size() == K && nearend->size() == K && echo->size() == K);
    VEXAL_ASSERT(ref->numRows() == R && ref->numColumns() == K);

    // Powers and their averages.
    BLAS::abs2(ref, p->refpow.get());
    BLAS::updateAverage(kSmoothing, p->refpow.get(), kKeep, p->refpowavg.get(), p->refpowavg.get());
    BLAS::reciprocal(kFloor, p->refpowavg.get(), p->refpowinv.get());
    BLAS::abs2(mic, p->micpow.get());
    BLAS::updateAverage(kSmoothing, p->micpow.get(), kKeep, p->micpowavg.get(), p->micpowavg.get());
    for (int k = 0; k < K; ++k)
        if (++p->holdcount[k] > p->holdmax)
            p->holdcount[k] = p->holdmax;

    float* factor = p->stepfactor->data();
    // mainerrpow still holds the previous block's residual power here; it is refreshed only after
    // the main filter has run.
    if (p->converged == 1) {
        const float* errpow = p->mainerrpow->data();
        for (int k = 0; k < K; ++k) {
            factor[k] = 1.0f;
            if (p->errormode != 1)
                continue;
            float S = 0.0f;
            for (int r = 0; r < R; ++r)
                S += p->refpowavg->data()[r][k];
            // Residual amplitude relative to the mean reference power over the filter length. With
            // L = 15, S / R = 1 and a residual power of 0.06, s is about 0.063, so the factor is
            // 0.03 / 0.063, about 0.47. Near-end speech raises s and so slows adaptation.
            const float s = static_cast<float>(
                std::sqrt(static_cast<double>(errpow[k] / (static_cast<float>(L) * S / R + kFloor))));
            if (s > p->steplimit)
                factor[k] = p->steplimit / (s + kFloor);
        }
    } else {
        // Reference-activity gate.
        if (p->activitycount < 0) {
            float B = 0.0f;
            for (int r = 0; r < R; ++r)
                for (int k = p->lobin; k <= p->hibin; ++k)
                    B += p->refpow->data()[r][k];
            // B > 0 is tested first to keep zero out of the logarithm. At the threshold of -5 per
            // reference, one reference needs B of at least 1/32 and two need 1/1024.
            if (B > 0.0f && std::log(B) / std::log(2.0f) >= R * p->levelthreshold) {
                ++p->activitycount;
            } else {
                // One quiet block restarts the run, so the loud blocks must be consecutive. Once
                // the count reaches 0 this branch is no longer entered and active stays set.
                p->activitycount = p->activityreset;
                p->active = 0;
            }
        } else {
            // The block after the run, whatever its own level.
            p->active = 1;
        }
        if (p->active == 1 && p->gate == 1) {
            // Starting from -63, the 64th active block makes the count positive and sets
            // converged; from then on the gate is skipped.
            ++p->convergecount;
            if (p->convergecount > 0)
                p->converged = 1;
        }
    }

    for (int r = 0; r < R; ++r) {
        // refRow points into the caller's block and owns nothing, so it is aimed at the right row
        // before each push. The pushes come before runFilter so that the echo estimate includes
        // the current block.
        p->refRow->setData(const_cast<Complex*>(ref->data()[r]));
        p->refhist[r]->pushRowBack(p->refRow.get());
    }

    // Steps of this block.
    if (p->active > 0 || p->started == 1) {
        const bool normed = p->normmode == 1 && p->converged == 1;
        const float* errpowavg = p->mainerrpowavg->data();
        for (int r = 0; r < R; ++r) {
            float* step = p->steps->data()[r];
            const float* P = p->refpowavg->data()[r];
            const float* Pinv = p->refpowinv->data()[r];
            // The normed form equals stepsize / P when the residual average is 0 and falls as it
            // grows: stepsize 0.15, P = 1, normweight 1 and an average of 3 give 0.15 / 4 =
            // 0.0375.
            for (int k = 0; k < K; ++k)
                step[k] = normed ? p->stepsize * P[k] / (P[k] * P[k] + p->normweight * errpowavg[k])
                                 : p->stepsize * Pinv[k];
            if (p->converged == 1)
                for (int k = 0; k < K; ++k)
                    step[k] *= 0.75f;
        }
        // The factors are all 1 until convergence, so this multiplication changes nothing before
        // then.
        if (p->gate > 0 || p->started == 1) {
            p->started = 1;
            for (int r = 0; r < R; ++r) {
                float* step = p->steps->data()[r];
                for (int k = 0; k < K; ++k)
                    step[k] *= factor[k];
            }
        }
    } else {
        // With the default idle step of 0, adapt still runs but leaves the main filter unchanged.
        p->steps->fill(p->idlestep);
    }

    runFilter(false);
    BLAS::subtract(mic, p->mainecho.get(), p->mainerror.get());

    if (p->converged == 1 && p->errormode == 2) {
        const Complex* e = p->mainerror->data();
        Complex* se = p->scalederror->data();
        for (int k = 0; k < K; ++k) {
            // Both powers date from the previous block. An average of 1 against a last power of 4
            // gives m = 0.25, so the error is halved; at m of 1 or more it passes unscaled. The
            // limit keeps a sudden burst from driving the filter away.
            const float m = p->mainerrpowavg->data()[k] / (p->mainerrpow->data()[k] + kFloor);
            if (m < 1.0f) {
                const float s = std::sqrt(m);
                se[k] = Complex{s * e[k].re, s * e[k].im};
            } else {
                se[k] = e[k];
            }
        }
    } else {
        p->scalederror->copy(p->mainerror.get());
    }

    // Filtering again after each adaptation means the residual sent out already benefits from this
    // block's learning.
    if (p->updateafter == 0)
        for (int i = 0; i < p->iterations; ++i) {
            adapt();
            runFilter(false);
            BLAS::subtract(mic, p->mainecho.get(), p->mainerror.get());
            updateTapWeights();
        }

    // Taken after the last pass, so the comparisons below judge the main filter as it now stands.
    BLAS::abs2(p->mainerror.get(), p->mainerrpow.get());
    BLAS::updateAverage(kSmoothing, p->mainerrpow.get(), kKeep, p->mainerrpowavg.get(),
                        p->mainerrpowavg.get());

    if (p->usebackup == 1) {
        runFilter(true);
        BLAS::subtract(mic, p->backupecho.get(), p->backuperror.get());
        BLAS::abs2(p->backuperror.get(), p->backuperrpow.get());
        BLAS::updateAverage(kSmoothing, p->backuperrpow.get(), kKeep, p->backuperrpowavg.get(),
                            p->backuperrpowavg.get());

        const float* w = p->mainerrpow->data();
        const float* v = p->backuperrpow->data();
        const float* A = p->micpow->data();
        Complex* out = nearend->data();
        Complex* est = echo->data();
        // Picks the smallest of the three powers. Main 2, backup 3, microphone 5 takes main; main
        // 2, backup 3, microphone 1 takes the microphone with a zero echo. A tie between main and
        // backup goes to backup, and a tie with the microphone goes to the microphone.
        for (int k = 0; k < K; ++k) {
            if (v[k] > w[k] && A[k] > w[k]) {
                out[k] = p->mainerror->data()[k];
                est[k] = p->mainecho->data()[k];
            } else if (A[k] > v[k]) {
                out[k] = p->backuperror->data()[k];
                est[k] = p->backupecho->data()[k];
            } else {
                out[k] = mic->data()[k];
                est[k] = Complex{0.0f, 0.0f};
            }
        }

        float* I = p->micpowavg->data();
        float* J = p->mainerrpowavg->data();
        float* U = p->backuperrpowavg->data();
        // The output is already chosen, so copies made here first affect filtering in the next
        // block. The tests use averages, and a factor of 2 means about 3 dB.
        for (int k = 0; k < K; ++k) {
            bool reset = false;
            // Main is clearly better than both microphone and backup, as with averages of 2
            // against 5 and 4.5, so the backup takes over its coefficients for this bin.
            if (I[k] > 2.0f * J[k] && U[k] > 2.0f * J[k] && p->holdcount[k] == p->holdmax) {
                for (int r = 0; r < R; ++r)
                    p->backupfilter[r]->copyColumn(k, p->mainfilter[r].get());
                reset = true;
            }
            // A backup that makes the signal clearly louder is cleared at once, without waiting
            // for the hold count.
            if (!reset && U[k] > 2.0f * I[k]) {
                for (int r = 0; r < R; ++r)
                    p->backupfilter[r]->fillColumn(k, 0.0f, 0.0f);
                // The reverse case: the backup is clearly better, so a main filter that has
                // drifted is restored from it.
                reset = true;
            } else if (!reset && I[k] > 2.0f * U[k] && J[k] > 2.0f * U[k] && p->holdcount[k] == p->holdmax) {
                for (int r = 0; r < R; ++r)
                    p->mainfilter[r]->copyColumn(k, p->backupfilter[r].get());
                reset = true;
            }
            // The averages belonged to the old coefficients. Clearing all three restarts them on
            // equal terms, and the zeroed count blocks further copies until the eighth block from
            // now.
            if (reset) {
                I[k] = 0.0f;
                J[k] = 0.0f;
                U[k] = 0.0f;
                p->holdcount[k] = 0;
            }
        }
    } else {
        nearend->copy(p->mainerror.get());
        echo->copy(p->mainecho.get());
    }

    // Here the output came from the filter as it was before this block, and the new coefficients
    // first serve the next one.
    if (p->updateafter == 1) {
        adapt();
        updateTapWeights();
    }

    // No bin of the output louder than the microphone.
    Complex* out = nearend->data();
    const Complex* in = mic->data();
    for (int k = 0; k < K; ++k) {
        // The floor lets very quiet output through: with microphone power 1e-9, an output power of
        // 5e-8 stays. A replaced bin changes only nearend, not echo.
        const float limit = complexAbs2(in[k]) > kFloor ? complexAbs2(in[k]) : kFloor;
        if (complexAbs2(out[k]) > limit)
            out[k] = in[k];
    }
}

// Applies a positional list: values[0] is the number of settings that follow, so the array needs
// that many further entries. A count of 3 stops after the idle step and leaves the later settings
// as they were; entries beyond the twelfth are ignored. Integer settings are truncated towards
// zero, so 1.9 becomes 1.
void applySettings(CSAECFDGeneral2* core, const float* values)
{
    const int count = static_cast<int>(values[0]);
    // The first position is accepted but has no effect, since setReserved discards it; it must
    // still be present to keep the later positions aligned.
    if (count > 0) core->setReserved(values[1]);
    if (count > 1) core->setStepSize(values[2]);
    if (count > 2) core->setIdleStep(values[3]);
    if (count > 3) core->setGate(static_cast<int>(values[4]));
    if (count > 4) core->setBackupFilter(static_cast<int>(values[5]));
    if (count > 5) core->setProportionate(static_cast<int>(values[6]));
    if (count > 6) core->setProportionMix(values[7]);
    if (count > 7) core->setUpdateAfterOutput(static_cast<int>(values[8]));
    if (count > 8) core->setIterations(static_cast<int>(values[9]));
    if (count > 9) core->setErrorMode(static_cast<int>(values[10]));
    if (count > 10) core->setNormMode(static_cast<int>(values[11]));
    if (count > 11) core->setNormWeight(values[12]);
}

}  // namespace aec
}  // namespace vexal
