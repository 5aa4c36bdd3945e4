/*
 * Adds up the power spectrum of each mic block by block, then judges the mean curves in dB: how
 * alike those of two mics are, and whether each stays within its bounds per bin. process() only
 * accumulates; the averaging, the conversion to dB and both verdicts wait for report(). A mic that
 * saw no block, held only zeros or held a non-finite sample fails both tables.
 */
#include "vexal/mode/TestFreq.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/Matrix.h"
#include "vexal/mode/HPF.h"
#include "vexal/mode/TestSimilarity.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/util/Error.h"

#include <cstdio>

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, TestFreq";
constexpr int kBoundBins = 160;

}  // namespace

TestFreq::TestFreq(const Params* params)
    : params(params), energy(static_cast<size_t>(params->nummics), 0.0), bad(energy.size(), false)
{
    const Params& p = *params;
    const int numchs = p.nummics + p.numrefs;
    try {
        hpf = new HPF(numchs, p.hpf_power);
        analyzer = new transform::PPFBankAnalyzer(numchs, testBlockSize(params));
        // The bound lists hold one value per bin of a 0.01 s block.
        if (analyzer->numBins() > kBoundBins)
            raiseError(kPrefix, "Too many bins for the frequency bounds: %d, at most %d", analyzer->numBins(),
                       kBoundBins);
        spectra = new ComplexMatrix(numchs, analyzer->numBins());
        powerSums = new Matrix(p.nummics, analyzer->numBins());
    } catch (...) {
        // A destructor does not run for an object whose constructor throws, so whatever was built
        // so far is freed here. Pointers not reached yet are still null, and deleting null does
        // nothing.
        release();
        throw;
    }
}

TestFreq::~TestFreq()
{
    release();
}

void TestFreq::release()
{
    delete powerSums;
    powerSums = nullptr;
    delete spectra;
    spectra = nullptr;
    delete analyzer;
    analyzer = nullptr;
    delete hpf;
    hpf = nullptr;
}

int TestFreq::blockSize() const
{
    return analyzer->blockSize();
}

void TestFreq::process(float* block, float*)
{
    const int nummics = params->nummics;
    const int numchs = nummics + params->numrefs;
    const int n = blockSize();
    // Has to look at the raw samples, since the filter below overwrites block. The list has
    // entries for mics only, so references are passed over.
    markNonFiniteChannels(block, n, numchs, &bad);
    // Summed in double, so even the smallest float squared does not vanish: the total is exactly 0
    // only if every sample of the mic was zero.
    for (int f = 0; f < n; ++f)
        for (int m = 0; m < nummics; ++m)
            energy[static_cast<size_t>(m)] += static_cast<double>(block[f * numchs + m]) * block[f * numchs + m];
    hpf->process(block, block, n);
    analyzer->analyze(block, spectra);
    float** sums = powerSums->data();
    for (int m = 0; m < nummics; ++m)
        for (int b = 0; b < analyzer->numBins(); ++b)
            sums[m][b] += spectra->abs2(m, b);
    ++numBlocks;
}

void TestFreq::report()
{
    const Params& p = *params;
    const int nummics = p.nummics;
    const int bins = analyzer->numBins();
    float** d = powerSums->data();
    // With 200 blocks each sum is scaled by 0.005; with none the factor is 0 instead of a division
    // by zero.
    const float scale = numBlocks > 0 ? static_cast<float>(1.0 / numBlocks) : 0.0f;
    // The dB values replace the sums, so a second call would convert dB figures again. Call
    // report() once, after the last process().
    for (int m = 0; m < nummics; ++m)
        for (int b = 0; b < bins; ++b)
            d[m][b] = powerToDb(d[m][b] * scale);
    // A channel that measured nothing, held no signal at all or held non-finite
    // samples fails both tables.
    auto unusable = [&](int m) {
        return numBlocks == 0 || bad[static_cast<size_t>(m)] || energy[static_cast<size_t>(m)] == 0.0;
    };
    std::printf("Test Frequency Response Similarity\n");
    std::printf("test_freqdb_min_similarity = %f\n", static_cast<double>(p.test_freqdb_min_similarity));
    std::printf("\n");
    std::printf("Channel\t\tSimilarity\t\tResult\n");
    for (int i = 0; i < nummics; ++i)
        for (int j = i + 1; j < nummics; ++j) {
            const float s = similarity(d[i], d[j], bins, true);
            // Any comparison with NaN is false, so the negated form fails a NaN similarity where a
            // plain "less than" would pass it.
            const bool failed = unusable(i) || unusable(j) || !(s >= p.test_freqdb_min_similarity);
            std::printf("MIC %d,%d\t\t%f\t\t%s\n", i, j, static_cast<double>(s), verdict(failed));
        }
    std::printf("\n");
    std::printf("Test Frequency Response Interval\n");
    std::printf("\n");
    std::printf("Channel\t\tResult\n");
    for (int m = 0; m < nummics; ++m) {
        bool failed = unusable(m);
        // Both bounds are inclusive and a NaN level fails. The bin limit checked in the
        // constructor keeps b within the bound lists.
        for (int b = 0; b < bins && !failed; ++b)
            if (!(d[m][b] >= p.test_freqdb_lower[b] && d[m][b] <= p.test_freqdb_upper[b]))
                failed = true;
        std::printf("MIC %d\t\t%s\n", m, verdict(failed));
    }
    if (p.test_print_detail) {
        std::printf("\n");
        std::printf("Frequency Responses (dB):\n");
        std::printf("\n");
        for (int m = 0; m < nummics; ++m)
            std::printf(m == 0 ? "MIC%d" : " MIC%d", m);
        std::printf("\n");
        for (int b = 0; b < bins; ++b) {
            for (int m = 0; m < nummics; ++m)
                std::printf(m == 0 ? "%f" : " %f", static_cast<double>(d[m][b]));
            std::printf("\n");
        }
    }
}

// Mics come first in the channel order: with 4 mics, channel 4 is the first reference and is
// ignored here. A mark is never cleared.
void TestFreq::markNonFinite(int channel)
{
    if (channel >= 0 && channel < static_cast<int>(bad.size()))
        bad[static_cast<size_t>(channel)] = true;
}

}  // namespace mode
}  // namespace vexal
