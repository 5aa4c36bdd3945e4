/*
 * Measures how much echo the canceller and suppressor remove, by comparing microphone energy
 * before the chain with output energy after it. A block is high-passed, aligned, analysed into
 * spectra, passed through canceller and suppressor and synthesised again. Energies are added up
 * only for blocks whose references are loud enough, since without a reference signal there is no
 * echo to measure. report turns the sums into a dB figure per microphone and one overall.
 */
#include "vexal/mode/TestERLE.h"

#include "vexal/aec/TDE.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/Matrix.h"
#include "vexal/mode/AECAlgorithm.h"
#include "vexal/mode/DelayAligner.h"
#include "vexal/mode/HPF.h"
#include "vexal/mode/NSAlgorithm.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/transform/PPFBankSynthesizer.h"

#include <cstdio>

namespace vexal {
namespace mode {

TestERLE::TestERLE(const Params* params)
    : params(params), inEnergy(static_cast<size_t>(params->nummics), 0.0), outEnergy(inEnergy.size(), 0.0),
      blockEnergy(inEnergy.size(), 0.0)
{
    const Params& p = *params;
    const int numchs = p.nummics + p.numrefs;
    // A throwing constructor gets no destructor call, so the parts built so far are released here.
    // This relies on the pointers starting out null.
    try {
        hpf = new HPF(numchs, p.hpf_power);
        tde = buildDelayAligner(p);
        analyzer = new transform::PPFBankAnalyzer(numchs, testBlockSize(params));
        synthesizer = new transform::PPFBankSynthesizer(p.nummics, testBlockSize(params));
        const int bins = analyzer->numBins();
        aec = new AECAlgorithm(params, bins);
        // The suppressor gets references that have not passed through the canceller, so it delays
        // them by the canceller's delay to match nearend. The echo estimate leaves the canceller
        // together with nearend and needs no delay.
        ns = new NSAlgorithm(params, p.nummics, bins, aec->delay(), 0, nullptr);
        spectra = new ComplexMatrix(numchs, bins);
        // micSpectra and refSpectra are views into spectra; process points them at their rows for
        // each block, microphones first.
        micSpectra = new ComplexMatrix(p.nummics, bins, true);
        if (p.numrefs > 0)
            refSpectra = new ComplexMatrix(p.numrefs, bins, true);
        nearend = new ComplexMatrix(p.nummics, bins);
        echo = new ComplexMatrix(p.nummics, bins);
        output = new Matrix(p.nummics, synthesizer->blockSize());
    } catch (...) {
        release();
        throw;
    }
}

TestERLE::~TestERLE()
{
    release();
}

void TestERLE::release()
{
    // Clearing each pointer after its delete makes a repeated release harmless. The spectra and
    // stages go roughly in reverse order of construction.
    delete output;
    output = nullptr;
    delete echo;
    echo = nullptr;
    delete nearend;
    nearend = nullptr;
    delete refSpectra;
    refSpectra = nullptr;
    delete micSpectra;
    micSpectra = nullptr;
    delete spectra;
    spectra = nullptr;
    delete ns;
    ns = nullptr;
    delete aec;
    aec = nullptr;
    delete synthesizer;
    synthesizer = nullptr;
    delete analyzer;
    analyzer = nullptr;
    delete tde;
    tde = nullptr;
    delete hpf;
    hpf = nullptr;
}

int TestERLE::blockSize() const
{
    return analyzer->blockSize();
}

void TestERLE::process(float* block, float*)
{
    const Params& p = *params;
    const int nummics = p.nummics;
    const int numchs = nummics + p.numrefs;
    const int n = blockSize();
    const int bins = analyzer->numBins();
    // Input energy has to be taken now, because the high-pass filter and aligner overwrite block
    // in place.
    for (int m = 0; m < nummics; ++m) {
        double e = 0;
        for (int f = 0; f < n; ++f)
            e += static_cast<double>(block[f * numchs + m]) * block[f * numchs + m];
        blockEnergy[static_cast<size_t>(m)] = e;
    }
    hpf->process(block, block, n);
    if (tde)
        tde->process(block, block);
    analyzer->analyze(block, spectra);
    bool refActive = false;
    if (refSpectra) {
        spectra->viewRows(nummics, refSpectra);
        float power = 0.0f;
        for (int r = 0; r < p.numrefs; ++r)
            for (int b = 0; b < bins; ++b)
                power += refSpectra->abs2(r, b);
        // Reference activity is the power averaged over all reference channels and bins, so a
        // single loud bin counts only by its share.
        refActive = powerToDb(power / static_cast<float>(p.numrefs * bins)) >= -40.0f;
    }
    spectra->viewRows(0, micSpectra);
    aec->process(micSpectra, refSpectra, nearend, echo);
    ns->process(nearend, refSpectra, echo);
    synthesizer->synthesize(nearend, output);
    // The return comes after the whole chain has run, so filters and stage states keep advancing
    // through quiet blocks; just the energy sums and the block count are left alone.
    if (!refActive)
        return;
    const float* const* y = output->data();
    for (int m = 0; m < nummics; ++m) {
        inEnergy[static_cast<size_t>(m)] += blockEnergy[static_cast<size_t>(m)];
        // The synthesised output has one row per microphone, unlike the interleaved input block.
        double e = 0;
        for (int f = 0; f < synthesizer->blockSize(); ++f)
            e += static_cast<double>(y[m][f]) * y[m][f];
        outEnergy[static_cast<size_t>(m)] += e;
    }
    ++countedBlocks;
}

namespace {

// in over out in dB; -75 (no measurement) only when nothing was counted or
// nothing came in. Cancellation down to (near) zero output still reads its value.
float erleDb(double in, double out, int counted)
{
    if (counted == 0 || !(in > 0.0))
        return -75.0f;
    // The floor avoids a division by zero: in 1.0 and out 0 give a ratio of 1e30, which still fits
    // in a float.
    const double floorOut = out > 1e-30 ? out : 1e-30;
    return powerToDb(static_cast<float>(in / floorOut));
}

}  // namespace

void TestERLE::report()
{
    std::printf("Test ERLE (Echo Return Loss Enhancement)\n");
    std::printf("\n");
    std::printf("Channel\t\tERLE (dB)\n");
    double inSum = 0, outSum = 0;
    for (int m = 0; m < params->nummics; ++m) {
        const double in = inEnergy[static_cast<size_t>(m)], out = outEnergy[static_cast<size_t>(m)];
        inSum += in;
        outSum += out;
        std::printf("MIC %d\t\t%f\n", m, static_cast<double>(erleDb(in, out, countedBlocks)));
    }
    // The average is taken over energies, not over the dB values, so louder microphones weigh
    // more. Inputs 100 and 1 with outputs 1 and 1 have ratios 100 and 1, but the pooled ratio is
    // 101 / 2 = 50.5.
    std::printf("Average\t\t%f\n", static_cast<double>(erleDb(inSum, outSum, countedBlocks)));
}

}  // namespace mode
}  // namespace vexal
