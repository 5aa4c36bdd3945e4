/*
 * Runs each block of spectra through fixed beams, echo cancellation, the VAD, an optional gain,
 * the beamformer and the NS stage, then stacks beamformed rows, references and echo estimates into
 * one matrix. The stages share localParams, a changed copy of the caller's settings, and are built
 * in signal order because later ones need the counts, delays or pointers of earlier ones.
 * extract() delivers the stack as resynthesised samples or as scaled real and imaginary parts, and
 * the block size and delay queries switch on the same train_feature value.
 */
#include "vexal/mode/AECAFRefEcho.h"

#include "vexal/Params.h"
#include "vexal/bf/Fixed.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/mode/AECAlgorithm.h"
#include "vexal/mode/BFAlgorithm.h"
#include "vexal/mode/NSAlgorithm.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/transform/PPFBankSynthesizer.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, AECAFRefEcho";

// Rows r0.. of dst take the rows of src.
void setRows(ComplexMatrix* dst, int r0, const ComplexMatrix* src)
{
    dst->setSubMatrix(r0, 0, src);
}

}  // namespace

AECAFRefEcho::AECAFRefEcho(const Params* params, Vector* pilots)
    : params(params)
{
    const Params& p = *params;
    try {
        // The product is cut to whole samples: an fsout of 16000 and a block_size of 0.01 give
        // 160.
        const int blocksize = static_cast<int>(static_cast<float>(p.fsout) * p.block_size);
        synthesizer = new transform::PPFBankSynthesizer(p.numouts, blocksize);
        const int numbins = synthesizer->numBins();
        // The output count goes in as 0 and is read back through numOuts() below, so every later
        // size follows the beam count that Fixed reports.
        fixed = new bf::Fixed(p.nummics, 0, numbins, p.bf_algorithm == 1 ? nullptr : p.bf_model_base);
        // With 2 mics and 1 reference exactly 5 outputs are accepted. If Fixed reports one beam
        // per mic, that is 2 beamformer rows, 1 reference row and 2 echo rows.
        if (p.bf_algorithm == 0 && p.numouts != 2 * p.nummics + p.numrefs)
            raiseError(kPrefix, "No. of output channels not match: %d, %d", p.numouts, 2 * p.nummics + p.numrefs);
        const int numbeams = fixed->numOuts();
        // The stack holds the beamformer's rows, the references and one echo row per beam.
        const int bfouts = p.numouts - numbeams - p.numrefs;
        if (bfouts < 1)
            raiseError(kPrefix, "No. of output channels too small for %d beams and %d references: %d", numbeams,
                       p.numrefs, p.numouts);
        // The later stages must see the beams as their microphones and bfouts as their outputs, so
        // the copy is changed before any of them is built from it.
        localParams = new Params(p);
        localParams->nummics = numbeams;
        localParams->numouts = bfouts;
        localParams->ns_algorithm = 0;
        aec = new AECAlgorithm(localParams, numbins);
        vad = new VADAlgorithm(localParams, numbins, pilots);
        bf = new BFAlgorithm(localParams, vad);
        // The references bypass both the canceller and the beamformer, while the echo rows come
        // out of the canceller, hence one combined delay and one for the beamformer alone.
        ns = new NSAlgorithm(localParams, bfouts, numbins, aec->delay() + bf->delay(), bf->delay(), vad);
        micSpectra = new ComplexMatrix(p.nummics, numbins, true);
        // Stays null without references; extract() tests the pointer and hands the null on to the
        // stages.
        if (p.numrefs > 0)
            refSpectra = new ComplexMatrix(p.numrefs, numbins, true);
        beams = new ComplexMatrix(numbeams, numbins);
        nearend = new ComplexMatrix(numbeams, numbins);
        echo = new ComplexMatrix(numbeams, numbins);
        bfOutput = new ComplexMatrix(bfouts, numbins);
        output = new ComplexMatrix(p.numouts, numbins);
    } catch (...) {
        // A constructor that throws gets no destructor call, so whatever was built is freed here.
        // Members not yet reached are still null from their initialisers, and deleting null does
        // nothing.
        release();
        throw;
    }
}

AECAFRefEcho::~AECAFRefEcho()
{
    release();
}

void AECAFRefEcho::release()
{
    // Users go before what they use: ns and bf were given vad, so both are deleted ahead of it.
    delete ns;
    ns = nullptr;
    delete bf;
    bf = nullptr;
    delete vad;
    vad = nullptr;
    delete aec;
    aec = nullptr;
    delete fixed;
    fixed = nullptr;
    delete synthesizer;
    synthesizer = nullptr;
    delete localParams;
    localParams = nullptr;
    delete micSpectra;
    micSpectra = nullptr;
    delete refSpectra;
    refSpectra = nullptr;
    delete beams;
    beams = nullptr;
    delete nearend;
    nearend = nullptr;
    delete echo;
    echo = nullptr;
    delete bfOutput;
    bfOutput = nullptr;
    delete output;
    output = nullptr;
}

int AECAFRefEcho::numMics() const
{
    return params->nummics;
}

int AECAFRefEcho::numRefs() const
{
    return params->numrefs;
}

int AECAFRefEcho::numOuts() const
{
    return params->numouts;
}

int AECAFRefEcho::numBins() const
{
    return synthesizer->numBins();
}

int AECAFRefEcho::outputBlockSize() const
{
    // Feature 5 yields one real and one imaginary value per bin and channel, so 160 bins give 320.
    return params->train_feature == 5 ? 2 * numBins() : synthesizer->blockSize();
}

int AECAFRefEcho::delay() const
{
    // The stage delays add up in blocks. Three blocks at 160 bins count as 960 in feature 5;
    // otherwise they become samples and the synthesizer's own delay is added.
    const int blocks = aec->delay() + bf->delay() + ns->delay();
    // Counted in this feature's own output frames per block.
    if (params->train_feature == 5)
        return blocks * outputBlockSize();
    return blocks * synthesizer->blockSize() + synthesizer->delay();
}

void AECAFRefEcho::extract(const ComplexMatrix* datain, float* out)
{
    const Params& p = *params;
    VEXAL_ASSERT(datain->numRows() == p.nummics + p.numrefs && datain->numColumns() == numBins());
    // The views only read; the holders take const matrices.
    ComplexMatrix* in = const_cast<ComplexMatrix*>(datain);
    in->viewRows(0, micSpectra);
    fixed->process(micSpectra, beams);
    if (refSpectra)
        in->viewRows(p.nummics, refSpectra);
    aec->process(beams, refSpectra, nearend, echo);
    vad->process(nearend);
    // The gain comes after the VAD has seen the near end, and it touches neither the echo rows nor
    // the references.
    if (static_cast<double>(p.agc_gain) != 1.0)
        BLAS::scale(p.agc_gain, nearend, nearend);
    bf->process(nearend, bfOutput);
    ns->process(bfOutput, refSpectra, echo);

    // The row order is beamformer, references, echo; the constructor chose bfouts so that the
    // three parts fill numouts rows exactly.
    int row = 0;
    setRows(output, row, bfOutput);
    row += bfOutput->numRows();
    if (refSpectra) {
        setRows(output, row, ns->delayedRefs());
        row += p.numrefs;
    }
    setRows(output, row, ns->delayedEcho());

    // Without a buffer the stack is still complete and can be read through complexOutput().
    if (!out)
        return;
    if (p.train_feature == 5) {
        // Scaling works in place, so complexOutput() shows the scaled values after this branch.
        BLAS::scale(32768.0f, output, output);
        const int numouts = output->numRows();
        const Complex* const* s = static_cast<const ComplexMatrix*>(output)->data();
        for (int b = 0; b < numBins(); ++b) {
            // Each bin holds numouts real values followed by numouts imaginary ones. With 3
            // outputs, bin 2 has its real parts at 12 to 14 and its imaginary parts at 15 to 17.
            float* re = out + static_cast<size_t>(2 * b) * numouts;
            float* im = re + numouts;
            for (int r = 0; r < numouts; ++r) {
                re[r] = s[r][b].re;
                im[r] = s[r][b].im;
            }
        }
    } else {
        synthesizer->synthesize(output, out);
    }
}

ComplexMatrix* AECAFRefEcho::complexOutput()
{
    return output;
}

Matrix* AECAFRefEcho::realOutput()
{
    return nullptr;
}

}  // namespace mode
}  // namespace vexal
