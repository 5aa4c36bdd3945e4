/*
 * Runs a block through a filter-bank chain in which the suppressor treats the beam channels before
 * the adaptive beamformer forms the outputs. The constructor builds the stages in dependency
 * order, because later ones take the bin count, beam count, delays or pointers of earlier ones. At
 * run time the beam, near, echo and output blocks carry the signal from stage to stage, and the
 * result ends up in the caller's buffer.
 */
#include "vexal/mode/FullNSMode.h"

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

#include "vexal/util/Error.h"

namespace vexal {
namespace mode {

FullNSMode::FullNSMode(Params* params, Vector* pilots, bool fixedWindow)
    : StagedMode(true)
{
    const Params& p = *params;
    const int numchs = p.nummics + p.numrefs;
    const int blocksize = static_cast<int>(static_cast<float>(p.fsout) * p.block_size);
    pp->params = params;
    buildFrontEnd(p);
    if (fixedWindow) {
        transform::PPFWindowType type;
        // The comparison is exact, so block_size must hold the very float the literal gives;
        // 0.0101 is refused rather than rounded.
        if (p.block_size == 0.01f)
            type = transform::PPF_WINDOW_1;
        else if (p.block_size == 0.02f)
            type = transform::PPF_WINDOW_4;
        else
            raiseError("vexal, FullNSMode", "0.01 and 0.02 block size required: %f", p.block_size);
        pp->analyzer = new transform::PPFBankAnalyzer(numchs, type);
        pp->synthesizer = new transform::PPFBankSynthesizer(p.numouts, type);
    } else {
        pp->analyzer = new transform::PPFBankAnalyzer(numchs, blocksize);
        pp->synthesizer = new transform::PPFBankSynthesizer(p.numouts, blocksize);
    }
    const int numbins = pp->analyzer->numBins();
    pp->prebf = new bf::Fixed(p.nummics, 0, numbins, p.bf_algorithm == 1 ? nullptr : p.bf_model_base);
    const int numbeams = pp->prebf->numOuts();
    pp->copy = new Params(p);
    // The stages built from this copy treat beams as their microphones, so the count is replaced
    // before the first of them sees it. The volume meter gets the caller's record, where nummics
    // still counts real microphones.
    pp->copy->nummics = numbeams;
    pp->aec = new AECAlgorithm(pp->copy, numbins);
    pp->dr = new DRAlgorithm(pp->copy, numbins);
    pp->vad = new VADAlgorithm(pp->copy, numbins, pilots);
    // Both delays count blocks and cover only what runs ahead of the suppressor. The raw
    // references must wait for echo cancellation and dereverberation, the echo estimate only for
    // the latter: with delays of 1 and 2 blocks they wait 3 and 2. The beamformer runs later and
    // adds nothing.
    const int refdelay = pp->aec->delay() + pp->dr->delay();
    const int echodelay = pp->dr->delay();
    pp->ns = new NSAlgorithm(pp->copy, numbeams, numbins, refdelay, echodelay, pp->vad);
    pp->bf = new BFAlgorithm(pp->copy, pp->vad);
    pp->ssl = new SSLAlgorithm(pp->copy, pp->vad, pp->bf);
    pp->pf = new PFAlgorithm(pp->copy, pp->vad);
    pp->agc = new AGCAlgorithm(pp->copy);
    pp->meter = new VolumeCalculator(params, pp->analyzer->blockSize());
    buildBoundViews(p, numbins);
    pp->beamBlock = new ComplexMatrix(numbeams, numbins);
    pp->nearBlock = new ComplexMatrix(numbeams, numbins);
    pp->echoBlock = new ComplexMatrix(numbeams, numbins);
    pp->outBlock = new ComplexMatrix(p.numouts, numbins);
}

void FullNSMode::process(float* block, float* out)
{
    analyzeBlock(block);
    pp->prebf->process(pp->micView, pp->beamBlock);
    pp->aec->process(pp->beamBlock, pp->refView, pp->nearBlock, pp->echoBlock);
    enhanceNear();
    // Suppression changes nearBlock in place, so the beamformer and the localiser below both work
    // on suppressed beams.
    pp->ns->process(pp->nearBlock, pp->refView, pp->echoBlock);
    pp->bf->process(pp->nearBlock, pp->outBlock);
    pp->ssl->process(pp->nearBlock);
    pp->pf->process(pp->outBlock);
    synthesizeBlock(block);
    copyOut(block, out);
}

}  // namespace mode
}  // namespace vexal
