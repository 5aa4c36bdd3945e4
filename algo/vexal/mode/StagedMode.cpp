/*
 * Carries the common part of a staged audio chain: it frees the stages, routes control calls to
 * them and supplies the block steps a derived mode strings together. analyzeBlock turns
 * interleaved samples into analysisBlock, enhanceNear works on nearBlock, and synthesizeBlock
 * turns outBlock back into samples. Filling nearBlock and outBlock between these steps is left to
 * the derived mode. The stages live in the shared ModeStages record and must be built before a
 * call that reads them; suppressorFirst sets the relative order of suppressor and beamformer.
 */
#include "vexal/mode/StagedMode.h"

#include "vexal/Params.h"
#include "vexal/aec/TDE.h"
#include "vexal/bf/Fixed.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/mode/AECAlgorithm.h"
#include "vexal/mode/AGCAlgorithm.h"
#include "vexal/mode/BFAlgorithm.h"
#include "vexal/mode/DRAlgorithm.h"
#include "vexal/mode/Decimator.h"
#include "vexal/mode/DelayAligner.h"
#include "vexal/mode/HPF.h"
#include "vexal/mode/ModeStages.h"
#include "vexal/mode/NSAlgorithm.h"
#include "vexal/mode/PFAlgorithm.h"
#include "vexal/mode/SSLAlgorithm.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/mode/VolumeCalculator.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/transform/PPFBankSynthesizer.h"

#include <cstring>

namespace vexal {
namespace mode {

StagedMode::StagedMode(bool suppressorFirst)
{
    pp = new ModeStages();
    pp->suppressorFirst = suppressorFirst;
}

StagedMode::~StagedMode()
{
    // Also runs when a derived constructor throws, because this base is complete by then. Stages
    // not yet built must be null, which delete ignores.
    delete pp->decimator;
    delete pp->hpf;
    delete pp->tde;
    delete pp->analyzer;
    delete pp->synthesizer;
    delete pp->prebf;
    delete pp->aec;
    delete pp->dr;
    delete pp->vad;
    if (pp->suppressorFirst) {
        delete pp->ns;
        delete pp->bf;
        delete pp->ssl;
    } else {
        delete pp->bf;
        delete pp->ssl;
        delete pp->ns;
    }
    delete pp->pf;
    delete pp->agc;
    delete pp->meter;
    delete pp->copy;
    delete pp->analysisBlock;
    delete pp->micView;
    delete pp->refView;
    delete pp->beamBlock;
    delete pp->nearBlock;
    delete pp->echoBlock;
    delete pp->outBlock;
    delete pp;
}

void StagedMode::buildFrontEnd(const Params& p)
{
    const int numchs = p.nummics + p.numrefs;
    pp->decimator = new Decimator(numchs, p.fsin);
    pp->hpf = new HPF(numchs, p.hpf_power);
    pp->tde = buildDelayAligner(p);
}

void StagedMode::buildBoundViews(const Params& p, int numbins)
{
    // Rows hold the microphones first, then the references: with 4 mics and 2 references, micView
    // covers rows 0 to 3 and refView rows 4 and 5. The views are bound once, so analysisBlock must
    // not be replaced while they are in use. Without references refView is not created.
    pp->analysisBlock = new ComplexMatrix(p.nummics + p.numrefs, numbins);
    pp->micView = new ComplexMatrix(p.nummics, numbins, true);
    pp->analysisBlock->viewRows(0, pp->micView);
    if (p.numrefs > 0) {
        pp->refView = new ComplexMatrix(p.numrefs, numbins, true);
        pp->analysisBlock->viewRows(p.nummics, pp->refView);
    }
}

int StagedMode::numMics() const
{
    return pp->params->nummics;
}

int StagedMode::numRefs() const
{
    return pp->params->numrefs;
}

int StagedMode::numOuts() const
{
    return pp->params->numouts;
}

int StagedMode::inputBlockSize() const
{
    // Samples per channel at the input rate, cut to a whole number; fsin 48000 and block_size
    // 0.016 give 768.
    return static_cast<int>(static_cast<float>(pp->params->fsin) * pp->params->block_size);
}

int StagedMode::outputBlockSize() const
{
    return pp->analyzer->blockSize();
}

int StagedMode::delay() const
{
    // These five stages report their delay in blocks, while the synthesizer and gain control
    // report samples. A total of 3 blocks of 256 samples plus a synthesizer delay of 256 and no
    // gain control delay gives 1024.
    const int blocks = pp->aec->delay() + pp->dr->delay() + pp->bf->delay() + pp->ns->delay() + pp->pf->delay();
    return blocks * outputBlockSize() + pp->synthesizer->delay() + pp->agc->delay();
}

void StagedMode::lock(int n, const float* kwlen)
{
    // The VAD is told first and the post-filter last; in between, suppressor and beamformer follow
    // suppressorFirst. unlock keeps the same order.
    pp->vad->lock(n, kwlen);
    if (pp->suppressorFirst) {
        pp->ns->lock(n, kwlen);
        pp->bf->lock(n, kwlen);
    } else {
        pp->bf->lock(n, kwlen);
        pp->ns->lock(n, kwlen);
    }
    pp->pf->lock(n, kwlen);
}

void StagedMode::unlock(int n)
{
    pp->vad->unlock(n);
    if (pp->suppressorFirst) {
        pp->ns->unlock(n);
        pp->bf->unlock(n);
    } else {
        pp->bf->unlock(n);
        pp->ns->unlock(n);
    }
    pp->pf->unlock(n);
}

float StagedMode::look(int n)
{
    // An azimuth of exactly 0 from the beamformer is taken as no answer, and the VAD's value is
    // returned instead. setLook hands the same azimuth to both.
    const float azimuth = pp->bf->look(n);
    return azimuth == 0.0f ? pp->vad->look(n) : azimuth;
}

void StagedMode::setLook(int n, float azimuth)
{
    pp->bf->setLook(n, azimuth);
    pp->vad->setLook(n, azimuth);
}

float StagedMode::doa(int n)
{
    return pp->ssl->doa(n);
}

void StagedMode::resetDoa()
{
    pp->ssl->resetDoa();
}

float StagedMode::volume(int n)
{
    return pp->meter->volume(n);
}

float StagedMode::prob(int n)
{
    return pp->vad->prob(n);
}

void StagedMode::save(std::ostream&)
{
}

void StagedMode::load(std::istream&)
{
}

void StagedMode::analyzeBlock(float* block)
{
    // All steps work in place, so block must have room for the microphones and references at the
    // input block size, even though fewer samples may remain after decimation. The high-pass
    // filter therefore gets the output block size.
    pp->decimator->process(block, block, inputBlockSize());
    pp->hpf->process(block, block, outputBlockSize());
    if (pp->tde)
        pp->tde->process(block, block);
    // volume_position selects the metering point: 0 here, after alignment; 1 after synthesis; 2
    // after gain control. With another value these steps do not feed the meter.
    if (pp->params->volume_position == 0)
        pp->meter->calculate(block);
    pp->analyzer->analyze(block, pp->analysisBlock);
}

void StagedMode::enhanceNear()
{
    pp->dr->process(pp->nearBlock);
    pp->vad->process(pp->nearBlock);
    // The gain comes after the VAD, so detection sees the level before agc_gain. A gain of 1 skips
    // the pass over the spectra.
    if (static_cast<double>(pp->params->agc_gain) != 1.0)
        BLAS::scale(pp->params->agc_gain, pp->nearBlock, pp->nearBlock);
}

void StagedMode::synthesizeBlock(float* block)
{
    // The samples that came in through block are overwritten here, so anything still needed from
    // them must be read earlier.
    pp->synthesizer->synthesize(pp->outBlock, block);
    if (pp->params->volume_position == 1)
        pp->meter->calculate(block);
    pp->agc->process(block, block);
    if (pp->params->volume_position == 2)
        pp->meter->calculate(block);
}

void StagedMode::copyOut(const float* block, float* out) const
{
    // With a null out the result simply stays in block. Equal pointers are skipped because memcpy
    // must not be given overlapping memory; 2 outputs of 256 floats copy 2048 bytes.
    if (out && out != block)
        std::memcpy(out, block, sizeof(float) * static_cast<size_t>(numOuts()) * outputBlockSize());
}

}  // namespace mode
}  // namespace vexal
