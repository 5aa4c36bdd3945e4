#include "vexal/mode/MISOMode.h"

#include "vexal/Params.h"
#include "vexal/aec/TDE.h"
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

struct MISOModePrivate {
    int numouts;
    Params* copy;
    Decimator* decimator;
    HPF* hpf;
    aec::TDE* tde;
    transform::PPFBankAnalyzer* analyzer;
    transform::PPFBankSynthesizer* synthesizer;
    AECAlgorithm* aec;
    DRAlgorithm* dr;
    VADAlgorithm* vad;
    BFAlgorithm* bf;
    SSLAlgorithm* ssl;
    NSAlgorithm* ns;
    PFAlgorithm* pf;
    AGCAlgorithm* agc;
    VolumeCalculator* meter;
    ComplexMatrix* analysisBlock;
    ComplexMatrix* micView;
    ComplexMatrix* refView;
    ComplexMatrix* nearBlock;
    ComplexMatrix* echoBlock;
    ComplexMatrix* outBlock;
};

namespace {

void freeStages(MISOModePrivate* pp)
{
    delete pp->decimator;
    delete pp->hpf;
    delete pp->tde;
    delete pp->analyzer;
    delete pp->synthesizer;
    delete pp->aec;
    delete pp->dr;
    delete pp->vad;
    delete pp->bf;
    delete pp->ssl;
    delete pp->ns;
    delete pp->pf;
    delete pp->agc;
    delete pp->meter;
    delete pp->copy;
    delete pp->analysisBlock;
    delete pp->micView;
    delete pp->refView;
    delete pp->nearBlock;
    delete pp->echoBlock;
    delete pp->outBlock;
    delete pp;
}

}  // namespace

MISOMode::MISOMode(Params* params, Vector* pilots)
{
    const Params& p = *params;
    if (p.numouts != 1 && p.numouts != 2)
        raiseError("vexal, MISOMode", "Mono or stereo outputs required: %d", p.numouts);
    pp = new MISOModePrivate();
    try {
        const int numchs = p.nummics + p.numrefs;
        const float fsout = static_cast<float>(p.fsout);
        const int blocksize = static_cast<int>(fsout * p.block_size);
        pp->decimator = new Decimator(numchs, p.fsin);
        pp->hpf = new HPF(numchs, p.hpf_power);
        if (p.aec_tde_active && p.numrefs > 0)
            pp->tde = new aec::TDE(p.nummics, p.numrefs, blocksize, static_cast<int>(fsout * p.aec_tde_maxoffset),
                                   static_cast<int>(fsout * p.aec_tde_refoffset));
        pp->numouts = p.numouts;
        pp->copy = new Params(p);
        pp->copy->numouts = 1;
        pp->analyzer = new transform::PPFBankAnalyzer(numchs, blocksize);
        pp->synthesizer = new transform::PPFBankSynthesizer(1, blocksize);
        const int numbins = pp->analyzer->numBins();
        pp->aec = new AECAlgorithm(pp->copy, numbins);
        pp->dr = new DRAlgorithm(pp->copy, numbins);
        pp->vad = new VADAlgorithm(pp->copy, numbins, pilots);
        pp->bf = new BFAlgorithm(pp->copy, pp->vad);
        pp->ssl = new SSLAlgorithm(pp->copy, pp->vad, pp->bf);
        const int refdelay = pp->aec->delay() + pp->dr->delay() + pp->bf->delay();
        const int echodelay = pp->dr->delay() + pp->bf->delay();
        pp->ns = new NSAlgorithm(pp->copy, 1, numbins, refdelay, echodelay, pp->vad);
        pp->pf = new PFAlgorithm(pp->copy, pp->vad);
        pp->agc = new AGCAlgorithm(pp->copy);
        pp->meter = new VolumeCalculator(pp->copy, pp->analyzer->blockSize());
        pp->analysisBlock = new ComplexMatrix(numchs, numbins);
        pp->micView = new ComplexMatrix(p.nummics, numbins, true);
        pp->analysisBlock->viewRows(0, pp->micView);
        if (p.numrefs > 0) {
            pp->refView = new ComplexMatrix(p.numrefs, numbins, true);
            pp->analysisBlock->viewRows(p.nummics, pp->refView);
        }
        pp->nearBlock = new ComplexMatrix(p.nummics, numbins);
        pp->echoBlock = new ComplexMatrix(p.nummics, numbins);
        pp->outBlock = new ComplexMatrix(1, numbins);
    } catch (...) {
        freeStages(pp);
        throw;
    }
}

MISOMode::~MISOMode()
{
    freeStages(pp);
}

int MISOMode::numMics() const
{
    return pp->copy->nummics;
}

int MISOMode::numRefs() const
{
    return pp->copy->numrefs;
}

int MISOMode::numOuts() const
{
    return pp->numouts;
}

int MISOMode::inputBlockSize() const
{
    return static_cast<int>(static_cast<float>(pp->copy->fsin) * pp->copy->block_size);
}

int MISOMode::outputBlockSize() const
{
    return pp->analyzer->blockSize();
}

int MISOMode::delay() const
{
    const int blocks = pp->aec->delay() + pp->dr->delay() + pp->bf->delay() + pp->ns->delay() + pp->pf->delay();
    return blocks * outputBlockSize() + pp->synthesizer->delay() + pp->agc->delay();
}

void MISOMode::lock(int n, const float* kwlen)
{
    pp->vad->lock(n, kwlen);
    pp->bf->lock(n, kwlen);
    pp->ns->lock(n, kwlen);
    pp->pf->lock(n, kwlen);
}

void MISOMode::unlock(int n)
{
    pp->vad->unlock(n);
    pp->bf->unlock(n);
    pp->ns->unlock(n);
    pp->pf->unlock(n);
}

float MISOMode::look(int n)
{
    const float azimuth = pp->bf->look(n);
    return azimuth == 0.0f ? pp->vad->look(n) : azimuth;
}

void MISOMode::setLook(int n, float azimuth)
{
    pp->bf->setLook(n, azimuth);
    pp->vad->setLook(n, azimuth);
}

void MISOMode::process(float* block, float* out)
{
    const Params& p = *pp->copy;
    const int outframes = outputBlockSize();
    pp->decimator->process(block, block, inputBlockSize());
    pp->hpf->process(block, block, outframes);
    if (pp->tde)
        pp->tde->process(block, block);
    if (p.volume_position == 0)
        pp->meter->calculate(block);
    pp->analyzer->analyze(block, pp->analysisBlock);
    pp->aec->process(pp->micView, pp->refView, pp->nearBlock, pp->echoBlock);
    pp->dr->process(pp->nearBlock);
    pp->vad->process(pp->nearBlock);
    if (static_cast<double>(p.agc_gain) != 1.0)
        BLAS::scale(p.agc_gain, pp->nearBlock, pp->nearBlock);
    pp->bf->process(pp->nearBlock, pp->outBlock);
    pp->ssl->process(pp->nearBlock);
    pp->ns->process(pp->outBlock, pp->refView, pp->echoBlock);
    pp->pf->process(pp->outBlock);
    pp->synthesizer->synthesize(pp->outBlock, block);
    if (p.volume_position == 1)
        pp->meter->calculate(block);
    pp->agc->process(block, block);
    if (p.volume_position == 2)
        pp->meter->calculate(block);
    if (pp->numouts == 2) {
        // Backwards, so the widening can happen in place.
        const float speech = prob(0);
        for (int i = outframes - 1; i >= 0; --i) {
            block[2 * i] = block[i];
            block[2 * i + 1] = speech;
        }
    }
    if (out && out != block)
        std::memcpy(out, block, sizeof(float) * static_cast<size_t>(pp->numouts) * outframes);
}

float MISOMode::doa(int n)
{
    // The second output carries the speech probability, which has no direction.
    return n == 0 ? pp->ssl->doa(0) : 0.0f;
}

void MISOMode::resetDoa()
{
    pp->ssl->resetDoa();
}

float MISOMode::volume(int n)
{
    return pp->meter->volume(n);
}

float MISOMode::prob(int n)
{
    return pp->vad->prob(n);
}

void MISOMode::save(std::ostream&)
{
}

void MISOMode::load(std::istream&)
{
}

}  // namespace mode
}  // namespace vexal
