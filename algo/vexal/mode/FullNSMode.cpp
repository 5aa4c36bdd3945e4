#include "vexal/mode/FullNSMode.h"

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
#include "vexal/mode/HPF.h"
#include "vexal/mode/NSAlgorithm.h"
#include "vexal/mode/PFAlgorithm.h"
#include "vexal/mode/SSLAlgorithm.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/mode/VolumeCalculator.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/transform/PPFBankSynthesizer.h"

#include "vexal/util/Error.h"

#include <cstring>

namespace vexal {
namespace mode {

struct FullNSModePrivate {
    Params* params;
    Params* copy;
    Decimator* decimator;
    HPF* hpf;
    aec::TDE* tde;
    transform::PPFBankAnalyzer* analyzer;
    transform::PPFBankSynthesizer* synthesizer;
    bf::Fixed* prebf;
    AECAlgorithm* aec;
    DRAlgorithm* dr;
    VADAlgorithm* vad;
    NSAlgorithm* ns;
    BFAlgorithm* bf;
    SSLAlgorithm* ssl;
    PFAlgorithm* pf;
    AGCAlgorithm* agc;
    VolumeCalculator* meter;
    ComplexMatrix* analysisBlock;
    ComplexMatrix* micView;
    ComplexMatrix* refView;
    ComplexMatrix* beamBlock;
    ComplexMatrix* nearBlock;
    ComplexMatrix* echoBlock;
    ComplexMatrix* outBlock;
};

namespace {

void freeStages(FullNSModePrivate* pp)
{
    delete pp->decimator;
    delete pp->hpf;
    delete pp->tde;
    delete pp->analyzer;
    delete pp->synthesizer;
    delete pp->prebf;
    delete pp->aec;
    delete pp->dr;
    delete pp->vad;
    delete pp->ns;
    delete pp->bf;
    delete pp->ssl;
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

}  // namespace

FullNSMode::FullNSMode(Params* params, Vector* pilots, bool fixedWindow)
{
    pp = new FullNSModePrivate();
    try {
        const Params& p = *params;
        const int numchs = p.nummics + p.numrefs;
        const float fsout = static_cast<float>(p.fsout);
        const int blocksize = static_cast<int>(fsout * p.block_size);
        pp->params = params;
        pp->decimator = new Decimator(numchs, p.fsin);
        pp->hpf = new HPF(numchs, p.hpf_power);
        // Without references there is nothing to align.
        if (p.aec_tde_active && p.numrefs > 0)
            pp->tde = new aec::TDE(p.nummics, p.numrefs, blocksize, static_cast<int>(fsout * p.aec_tde_maxoffset),
                                   static_cast<int>(fsout * p.aec_tde_refoffset));
        if (fixedWindow) {
            transform::PPFWindowType type;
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
        pp->copy->nummics = numbeams;
        pp->aec = new AECAlgorithm(pp->copy, numbins);
        pp->dr = new DRAlgorithm(pp->copy, numbins);
        pp->vad = new VADAlgorithm(pp->copy, numbins, pilots);
        const int refdelay = pp->aec->delay() + pp->dr->delay();
        const int echodelay = pp->dr->delay();
        pp->ns = new NSAlgorithm(pp->copy, numbeams, numbins, refdelay, echodelay, pp->vad);
        pp->bf = new BFAlgorithm(pp->copy, pp->vad);
        pp->ssl = new SSLAlgorithm(pp->copy, pp->vad, pp->bf);
        pp->pf = new PFAlgorithm(pp->copy, pp->vad);
        pp->agc = new AGCAlgorithm(pp->copy);
        pp->meter = new VolumeCalculator(params, pp->analyzer->blockSize());
        pp->analysisBlock = new ComplexMatrix(numchs, numbins);
        pp->micView = new ComplexMatrix(p.nummics, numbins, true);
        pp->analysisBlock->viewRows(0, pp->micView);
        if (p.numrefs > 0) {
            pp->refView = new ComplexMatrix(p.numrefs, numbins, true);
            pp->analysisBlock->viewRows(p.nummics, pp->refView);
        }
        pp->beamBlock = new ComplexMatrix(numbeams, numbins);
        pp->nearBlock = new ComplexMatrix(numbeams, numbins);
        pp->echoBlock = new ComplexMatrix(numbeams, numbins);
        pp->outBlock = new ComplexMatrix(p.numouts, numbins);
    } catch (...) {
        freeStages(pp);
        throw;
    }
}

FullNSMode::~FullNSMode()
{
    freeStages(pp);
}

int FullNSMode::numMics() const
{
    return pp->params->nummics;
}

int FullNSMode::numRefs() const
{
    return pp->params->numrefs;
}

int FullNSMode::numOuts() const
{
    return pp->params->numouts;
}

int FullNSMode::inputBlockSize() const
{
    return static_cast<int>(static_cast<float>(pp->params->fsin) * pp->params->block_size);
}

int FullNSMode::outputBlockSize() const
{
    return pp->analyzer->blockSize();
}

int FullNSMode::delay() const
{
    const int blocks = pp->aec->delay() + pp->dr->delay() + pp->bf->delay() + pp->ns->delay() + pp->pf->delay();
    return blocks * outputBlockSize() + pp->synthesizer->delay() + pp->agc->delay();
}

void FullNSMode::lock(int n, const float* kwlen)
{
    pp->vad->lock(n, kwlen);
    pp->ns->lock(n, kwlen);
    pp->bf->lock(n, kwlen);
    pp->pf->lock(n, kwlen);
}

void FullNSMode::unlock(int n)
{
    pp->vad->unlock(n);
    pp->ns->unlock(n);
    pp->bf->unlock(n);
    pp->pf->unlock(n);
}

float FullNSMode::look(int n)
{
    const float azimuth = pp->bf->look(n);
    return azimuth == 0.0f ? pp->vad->look(n) : azimuth;
}

void FullNSMode::setLook(int n, float azimuth)
{
    pp->bf->setLook(n, azimuth);
    pp->vad->setLook(n, azimuth);
}

void FullNSMode::process(float* block, float* out)
{
    const Params& p = *pp->params;
    const int outframes = outputBlockSize();
    pp->decimator->process(block, block, inputBlockSize());
    pp->hpf->process(block, block, outframes);
    if (pp->tde)
        pp->tde->process(block, block);
    if (p.volume_position == 0)
        pp->meter->calculate(block);
    pp->analyzer->analyze(block, pp->analysisBlock);
    pp->prebf->process(pp->micView, pp->beamBlock);
    pp->aec->process(pp->beamBlock, pp->refView, pp->nearBlock, pp->echoBlock);
    pp->dr->process(pp->nearBlock);
    pp->vad->process(pp->nearBlock);
    if (static_cast<double>(p.agc_gain) != 1.0)
        BLAS::scale(p.agc_gain, pp->nearBlock, pp->nearBlock);
    pp->ns->process(pp->nearBlock, pp->refView, pp->echoBlock);
    pp->bf->process(pp->nearBlock, pp->outBlock);
    pp->ssl->process(pp->nearBlock);
    pp->pf->process(pp->outBlock);
    pp->synthesizer->synthesize(pp->outBlock, block);
    if (p.volume_position == 1)
        pp->meter->calculate(block);
    pp->agc->process(block, block);
    if (p.volume_position == 2)
        pp->meter->calculate(block);
    if (out && out != block)
        std::memcpy(out, block, sizeof(float) * static_cast<size_t>(p.numouts) * outframes);
}

float FullNSMode::doa(int n)
{
    return pp->ssl->doa(n);
}

void FullNSMode::resetDoa()
{
    pp->ssl->resetDoa();
}

float FullNSMode::volume(int n)
{
    return pp->meter->volume(n);
}

float FullNSMode::prob(int n)
{
    return pp->vad->prob(n);
}

void FullNSMode::save(std::ostream&)
{
}

void FullNSMode::load(std::istream&)
{
}

}  // namespace mode
}  // namespace vexal
