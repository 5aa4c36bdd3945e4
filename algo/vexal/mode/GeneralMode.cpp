/*
 * Carries a block from interleaved samples through a filter bank, a fixed pre-beamformer and the
 * adaptive stages back to interleaved samples. Suppression comes after beamforming, so it works on
 * output channels while its echo estimate still has one row per beam. The constructor fixes the
 * sizes and delays that the stages share, and each block then passes through the same matrices
 * without new ones being made here.
 */
#include "vexal/mode/GeneralMode.h"

#include "vexal/Params.h"
#include "vexal/bf/Fixed.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/mode/AECAlgorithm.h"
#include "vexal/mode/AGCAlgorithm.h"
#include "vexal/mode/BFAlgorithm.h"
#include "vexal/mode/DRAlgorithm.h"
#include "vexal/mode/ModeStages.h"
#include "vexal/mode/NSAlgorithm.h"
#include "vexal/mode/PFAlgorithm.h"
#include "vexal/mode/SSLAlgorithm.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/mode/VolumeCalculator.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/transform/PPFBankSynthesizer.h"

namespace vexal {
namespace mode {

GeneralMode::GeneralMode(Params* params, Vector* pilots)
    : StagedMode(false)
{
    const Params& p = *params;
    const int numchs = p.nummics + p.numrefs;
    const int blocksize = static_cast<int>(static_cast<float>(p.fsout) * p.block_size);
    pp->params = params;
    buildFrontEnd(p);
    pp->analyzer = new transform::PPFBankAnalyzer(numchs, blocksize);
    pp->synthesizer = new transform::PPFBankSynthesizer(p.numouts, blocksize);
    const int numbins = pp->analyzer->numBins();
    pp->prebf = new bf::Fixed(p.nummics, 0, numbins, p.bf_algorithm == 1 ? nullptr : p.bf_model_base);
    // The beam count is asked of the pre-beamformer, because it need not equal the number of
    // microphones; it sizes the near, echo and beam blocks.
    const int numbeams = pp->prebf->numOuts();
    pp->copy = new Params(p);
    pp->copy->nummics = numbeams;
    pp->aec = new AECAlgorithm(pp->copy, numbins);
    pp->dr = new DRAlgorithm(pp->copy, numbins);
    pp->vad = new VADAlgorithm(pp->copy, numbins, pilots);
    pp->bf = new BFAlgorithm(pp->copy, pp->vad);
    pp->ssl = new SSLAlgorithm(pp->copy, pp->vad, pp->bf);
    // Delays in blocks that line the suppressor's side inputs up with the beamformed signal. With
    // 1 block in echo cancellation, 2 in dereverberation and 1 in beamforming, references wait 4
    // blocks and the echo estimate 3, as it is already past the canceller.
    const int refdelay = pp->aec->delay() + pp->dr->delay() + pp->bf->delay();
    const int echodelay = pp->dr->delay() + pp->bf->delay();
    // The output count must not exceed the beam count in the copy: NSAlgorithm raises an error for
    // 2 outputs with 1 beam.
    pp->ns = new NSAlgorithm(pp->copy, pp->copy->numouts, numbins, refdelay, echodelay, pp->vad);
    pp->pf = new PFAlgorithm(pp->copy, pp->vad);
    pp->agc = new AGCAlgorithm(pp->copy);
    pp->meter = new VolumeCalculator(params, pp->analyzer->blockSize());
    pp->analysisBlock = new ComplexMatrix(numchs, numbins);
    pp->micView = new ComplexMatrix(p.nummics, numbins, true);
    // Without references refView stays null and is passed on as null, so the stages that take it
    // have to accept that.
    if (p.numrefs > 0)
        pp->refView = new ComplexMatrix(p.numrefs, numbins, true);
    pp->beamBlock = new ComplexMatrix(numbeams, numbins);
    pp->nearBlock = new ComplexMatrix(numbeams, numbins);
    pp->echoBlock = new ComplexMatrix(numbeams, numbins);
    pp->outBlock = new ComplexMatrix(p.numouts, numbins);
}

void GeneralMode::process(float* block, float* out)
{
    const Params& p = *pp->params;
    analyzeBlock(block);
    // Microphones fill the first nummics rows of the analysis block and references follow, so with
    // 4 microphones the reference view starts at row 4.
    pp->analysisBlock->viewRows(0, pp->micView);
    pp->prebf->process(pp->micView, pp->beamBlock);
    if (p.numrefs > 0)
        pp->analysisBlock->viewRows(p.nummics, pp->refView);
    pp->aec->process(pp->beamBlock, pp->refView, pp->nearBlock, pp->echoBlock);
    enhanceNear();
    pp->bf->process(pp->nearBlock, pp->outBlock);
    pp->ssl->process(pp->nearBlock);
    // Works in place on the beamformed block, so the post-filter receives suppressed channels.
    pp->ns->process(pp->outBlock, pp->refView, pp->echoBlock);
    pp->pf->process(pp->outBlock);
    synthesizeBlock(block);
    copyOut(block, out);
}

}  // namespace mode
}  // namespace vexal
