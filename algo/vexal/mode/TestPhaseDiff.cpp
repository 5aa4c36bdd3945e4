/*
 * Finds the time offset between each pair of mics from the phase of their cross-spectrum.
 * process() sums the cross-spectra per pair and bin; report() strips the magnitudes, transforms
 * back to lags and takes the highest peak. Pairs are numbered by the same nested loops in both
 * methods, and the two must stay in step.
 */
#include "vexal/mode/TestPhaseDiff.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/FFT_fft160.h"
#include "vexal/transform/STFT160.h"
#include "vexal/util/Error.h"

#include <cmath>
#include <cstdio>

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, TestPhaseDiff";
constexpr int kHop = 160;
constexpr int kBins = 160;

}  // namespace

TestPhaseDiff::TestPhaseDiff(const Params* params)
    : params(params), bad(static_cast<size_t>(params->nummics), false)
{
    const int nummics = params->nummics;
    // Raised before anything is allocated, so there is nothing to release.
    if (nummics < 2)
        raiseError(kPrefix, "Two mics required at least: %d", nummics);
    try {
        stft = new transform::STFT160(nummics);
        fft = new transform::FFT_fft160();
        micBlock = new Matrix(nummics, kHop);
        spectra = new ComplexMatrix(nummics, kBins);
        // One row per unordered pair: 4 mics give 4 x 3 / 2 = 6 rows, in the order 0,1 0,2 0,3 1,2
        // 1,3 2,3.
        crossSums = new ComplexMatrix(nummics * (nummics - 1) / 2, kBins);
        crossRow = new ComplexVector(kBins, true);
        lags = new Vector(2 * kHop);
    } catch (...) {
        release();
        throw;
    }
}

TestPhaseDiff::~TestPhaseDiff()
{
    release();
}

void TestPhaseDiff::release()
{
    delete lags;
    lags = nullptr;
    delete crossRow;
    crossRow = nullptr;
    delete crossSums;
    crossSums = nullptr;
    delete spectra;
    spectra = nullptr;
    delete micBlock;
    micBlock = nullptr;
    delete fft;
    fft = nullptr;
    delete stft;
    stft = nullptr;
}

int TestPhaseDiff::blockSize() const
{
    return kHop;
}

void TestPhaseDiff::process(float* block, float*)
{
    const int nummics = params->nummics;
    const int numchs = nummics + params->numrefs;
    float** rows = micBlock->data();
    // Turns the interleaved frames into one row per mic. This reads kHop frames whatever the
    // configured block size, so block must hold at least 160.
    for (int m = 0; m < nummics; ++m)
        for (int f = 0; f < kHop; ++f)
            rows[m][f] = block[f * numchs + m];
    markNonFiniteChannels(block, kHop, numchs, &bad);
    stft->analyze(micBlock, spectra);
    Complex** x = spectra->data();
    Complex** sums = crossSums->data();
    int k = 0;
    for (int i = 0; i < nummics; ++i)
        for (int j = i + 1; j < nummics; ++j, ++k)
            for (int b = 0; b < kBins; ++b) {
                const Complex a = x[i][b], c = x[j][b];
                // Adds conj(a) * c, whose phase is that of mic j minus that of mic i. Swapping the
                // factors would flip the sign of the offset.
                sums[k][b].re += a.re * c.re + a.im * c.im;
                sums[k][b].im += a.re * c.im - a.im * c.re;
            }
    ++numBlocks;
}

void TestPhaseDiff::report()
{
    const int nummics = params->nummics;
    std::printf("Phase Difference Test\n");
    std::printf("\n");
    std::printf("Channel\t\tOffset\t\tResult\n");
    Complex** sums = crossSums->data();
    int k = 0;
    for (int i = 0; i < nummics; ++i)
        for (int j = i + 1; j < nummics; ++j, ++k) {
            for (int b = 0; b < kBins; ++b) {
                const double re = sums[k][b].re, im = sums[k][b].im;
                // Leaves each bin with a magnitude of about 1, so that phase alone shapes the
                // peak. The small constant keeps an empty bin at 0 instead of dividing by zero.
                // The sums are overwritten, so report() suits a single call.
                const double mag = std::sqrt(re * re + im * im) + 1e-6;
                sums[k][b].re = static_cast<float>(re / mag);
                sums[k][b].im = static_cast<float>(im / mag);
            }
            crossSums->viewRow(k, crossRow);
            fft->realInverse(crossRow, lags);
            const float* v = lags->data();
            int index = 0;
            float best = 0.0f;
            // Starts from 0 with a strict comparison: equal peaks keep the lowest index, and NaN
            // values are never taken. Without a positive value the printed offset is 0, yet the
            // pair fails.
            for (int t = 0; t < 2 * kHop; ++t)
                if (v[t] > best) {
                    best = v[t];
                    index = t;
                }
            // The upper half of the circular result holds negative lags: index 3 stays 3, index
            // 318 becomes 318 - 320 = -2.
            const int offset = index > kHop ? index - 2 * kHop : index;
            // No positive peak (a dead or non-finite channel, or nothing measured) is no alignment.
            const bool failed = numBlocks == 0 || !(best > 0.0f) || bad[static_cast<size_t>(i)] ||
                                bad[static_cast<size_t>(j)] || offset != 0;
            std::printf("MIC %d,%d\t\t%d\t\t%s\n", i, j, offset, verdict(failed));
        }
}

void TestPhaseDiff::markNonFinite(int channel)
{
    if (channel >= 0 && channel < static_cast<int>(bad.size()))
        bad[static_cast<size_t>(channel)] = true;
}

}  // namespace mode
}  // namespace vexal
