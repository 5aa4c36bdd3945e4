/*
 * Turns many microphones into one enhanced channel and, when two outputs are configured,
 * interleaves a speech probability beside it. Stages are built from a copy of the parameters with
 * one output, while the configured count is kept apart for the caller. Echo cancellation and
 * dereverberation run on all microphones, suppression and post-filtering on the single beamformed
 * channel. The widening to two channels comes last, after synthesis has put the mono result into
 * the block.
 */
#include "vexal/mode/MISOMode.h"

#include "vexal/Params.h"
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

#include "vexal/util/Error.h"

namespace vexal {
namespace mode {

MISOMode::MISOMode(Params* params, Vector* pilots)
    : StagedMode(false)
{
    const Params& p = *params;
    if (p.numouts != 1 && p.numouts != 2)
        raiseError("vexal, MISOMode", "Mono or stereo outputs required: %d", p.numouts);
    const int numchs = p.nummics + p.numrefs;
    const int blocksize = static_cast<int>(static_cast<float>(p.fsout) * p.block_size);
    buildFrontEnd(p);
    // Taken from the caller's record, because the copy is cut to one output just below.
    numouts = p.numouts;
    pp->copy = new Params(p);
    pp->copy->numouts = 1;
    // Every value the mode reads comes from its copy.
    pp->params = pp->copy;
    pp->analyzer = new transform::PPFBankAnalyzer(numchs, blocksize);
    pp->synthesizer = new transform::PPFBankSynthesizer(1, blocksize);
    const int numbins = pp->analyzer->numBins();
    pp->aec = new AECAlgorithm(pp->copy, numbins);
    pp->dr = new DRAlgorithm(pp->copy, numbins);
    pp->vad = new VADAlgorithm(pp->copy, numbins, pilots);
    pp->bf = new BFAlgorithm(pp->copy, pp->vad);
    pp->ssl = new SSLAlgorithm(pp->copy, pp->vad, pp->bf);
    // The suppressor follows the beamformer, so both side inputs wait for it too. With delays of
    // 0, 2 and 1 blocks for cancellation, dereverberation and beamforming, references and echo
    // both wait 3; a delay in the canceller would hold back the references alone.
    const int refdelay = pp->aec->delay() + pp->dr->delay() + pp->bf->delay();
    const int echodelay = pp->dr->delay() + pp->bf->delay();
    pp->ns = new NSAlgorithm(pp->copy, 1, numbins, refdelay, echodelay, pp->vad);
    pp->pf = new PFAlgorithm(pp->copy, pp->vad);
    pp->agc = new AGCAlgorithm(pp->copy);
    pp->meter = new VolumeCalculator(pp->copy, pp->analyzer->blockSize());
    buildBoundViews(p, numbins);
    // There is no pre-beamformer, so the near and echo blocks have a row for each real microphone,
    // which the unchanged nummics in the copy matches.
    pp->nearBlock = new ComplexMatrix(p.nummics, numbins);
    pp->echoBlock = new ComplexMatrix(p.nummics, numbins);
    pp->outBlock = new ComplexMatrix(1, numbins);
}

int MISOMode::numOuts() const
{
    return numouts;
}

void MISOMode::process(float* block, float* out)
{
    const int outframes = outputBlockSize();
    analyzeBlock(block);
    pp->aec->process(pp->micView, pp->refView, pp->nearBlock, pp->echoBlock);
    enhanceNear();
    pp->bf->process(pp->nearBlock, pp->outBlock);
    pp->ssl->process(pp->nearBlock);
    pp->ns->process(pp->outBlock, pp->refView, pp->echoBlock);
    pp->pf->process(pp->outBlock);
    synthesizeBlock(block);
    if (numouts == 2) {
        // Backwards, so the widening can happen in place.
        const float speech = prob(0);
        for (int i = outframes - 1; i >= 0; --i) {
            // Frame 1 goes to slots 2 and 3; going forwards, that would overwrite sample 2 before
            // it was moved. The block needs room for twice outframes samples.
            block[2 * i] = block[i];
            block[2 * i + 1] = speech;
        }
    }
    copyOut(block, out);
}

// Index 0 asks the localiser, and other indices give 0 without reaching it.
float MISOMode::doa(int n)
{
    // The second output carries the speech probability, which has no direction.
    return n == 0 ? pp->ssl->doa(0) : 0.0f;
}

}  // namespace mode
}  // namespace vexal
