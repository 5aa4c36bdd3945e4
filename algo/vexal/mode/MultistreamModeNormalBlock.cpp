/*
 * Produces two streams from a pair of microphones and, with three or four outputs, a third from a
 * beamformer over all microphones. The paths share the front end, the analysis and the echo
 * canceller, then split and meet again as rows of one output matrix that is synthesised in a
 * single pass. A fourth output is no stream: it is the speech probability, added while copying to
 * the caller. Parts are wired through matrix views, so the order of steps in a block matters as
 * much as the calls themselves.
 */
#include "vexal/mode/MultistreamModeNormalBlock.h"

#include "vexal/Params.h"
#include "vexal/aec/TDE.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/mode/AECAlgorithm.h"
#include "vexal/mode/AGCAlgorithm.h"
#include "vexal/mode/BFAlgorithm.h"
#include "vexal/mode/DRAlgorithm.h"
#include "vexal/mode/Decimator.h"
#include "vexal/mode/DelayAligner.h"
#include "vexal/mode/HPF.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/mode/VolumeCalculator.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/transform/PPFBankSynthesizer.h"
#include "vexal/util/Error.h"

#include <cstring>

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, MultistreamModeNormalBlock";

}  // namespace

// Members start out null so that release() can run on a partly built object. The views own no
// samples and look into the analysis, near and output blocks.
struct MultistreamPrivate {
    // The configured count, 2 to 4, as reported to the caller; the stages work with numstreams
    // instead, which stops at 3.
    int numouts = 0;
    int numstreams = 0;
    int inputBlockSize = 0;
    int outputBlockSize = 0;
    // Three variants of the caller's record: all microphones with one output, two microphones with
    // two outputs, and the stream count as outputs.
    Params* keywordCopy = nullptr;
    Params* pairCopy = nullptr;
    Params* outputCopy = nullptr;
    Decimator* decimator = nullptr;
    HPF* hpf = nullptr;
    aec::TDE* tde = nullptr;
    transform::PPFBankAnalyzer* analyzer = nullptr;
    transform::PPFBankSynthesizer* synthesizer = nullptr;
    AECAlgorithm* aec = nullptr;
    VADAlgorithm* vad = nullptr;
    VADAlgorithm* pairVad = nullptr;
    DRAlgorithm* dr = nullptr;
    BFAlgorithm* pairBf = nullptr;
    BFAlgorithm* keywordBf = nullptr;
    AGCAlgorithm* agc = nullptr;
    VolumeCalculator* meter = nullptr;
    ComplexMatrix* analysisBlock = nullptr;
    ComplexMatrix* micView = nullptr;
    ComplexMatrix* refView = nullptr;
    ComplexMatrix* nearBlock = nullptr;
    ComplexMatrix* echoBlock = nullptr;
    ComplexMatrix* pairView = nullptr;
    ComplexMatrix* outBlock = nullptr;
    ComplexMatrix* pairOutView = nullptr;
    ComplexMatrix* thirdOutView = nullptr;
};

MultistreamModeNormalBlock::MultistreamModeNormalBlock(Params* params, Vector* pilots, bool fixedWindow)
    : pp(new MultistreamPrivate)
{
    const Params& p = *params;
    // A destructor does not run for an object whose constructor throws, so the parts built so far
    // are freed in the handler before the error goes on.
    try {
        if (p.nummics < 2)
            raiseError(kPrefix, "at least 2 mics required: %d", p.nummics);
        if (p.numouts < 2 || p.numouts > 4)
            raiseError(kPrefix, "2, 3 or 4 outputs required: %d", p.numouts);
        MultistreamPrivate& d = *pp;
        d.numouts = p.numouts;
        // Two outputs give 2 streams, three give 3, and four give 3 as well, since the last
        // channel is not synthesised.
        d.numstreams = p.numouts < 3 ? p.numouts : 3;
        const float fsout = static_cast<float>(p.fsout);
        // Frames per channel at the input rate and at the processing rate; a block of 0.01 s has
        // 480 frames at 48000 Hz and 160 at 16000 Hz.
        d.inputBlockSize = static_cast<int>(static_cast<float>(p.fsin) * p.block_size);
        d.outputBlockSize = static_cast<int>(fsout * p.block_size);
        const int numchs = p.nummics + p.numrefs;
        d.decimator = new Decimator(numchs, p.fsin);
        d.hpf = new HPF(numchs, p.hpf_power);
        d.tde = buildDelayAligner(p);
        if (fixedWindow) {
            // Checked before the type is chosen, because the choice below takes anything other
            // than 0.01 for the longer window.
            if (p.block_size != 0.01f && p.block_size != 0.02f)
                raiseError(kPrefix, "0.01 and 0.02 block size required: %f", p.block_size);
            const transform::PPFWindowType type = p.block_size == 0.01f ? transform::PPF_WINDOW_1
                                                                        : transform::PPF_WINDOW_4;
            d.analyzer = new transform::PPFBankAnalyzer(numchs, type);
            d.synthesizer = new transform::PPFBankSynthesizer(d.numstreams, type);
        } else {
            d.analyzer = new transform::PPFBankAnalyzer(numchs, d.outputBlockSize);
            d.synthesizer = new transform::PPFBankSynthesizer(d.numstreams, d.outputBlockSize);
        }
        const int numbins = d.analyzer->numBins();
        d.keywordCopy = new Params(p);
        // The third stream is a single channel over all microphones, and its beamformer settings
        // are fixed here whatever the caller configured. The microphone count stays as configured,
        // which is why the echo canceller can share this copy.
        d.keywordCopy->numouts = 1;
        d.keywordCopy->bf_algorithm = 303;
        d.keywordCopy->bf_power = 0;
        d.keywordCopy->bf_level = 0.0f;
        d.aec = new AECAlgorithm(d.keywordCopy, numbins);
        d.pairCopy = new Params(p);
        // The pair's stages see a two-microphone, two-output setup however many microphones there
        // are.
        d.pairCopy->nummics = 2;
        d.pairCopy->numouts = 2;
        d.pairCopy->vad_algorithm = 0;
        d.vad = new VADAlgorithm(d.keywordCopy, numbins, pilots);
        d.pairVad = new VADAlgorithm(d.pairCopy, numbins, pilots);
        d.dr = new DRAlgorithm(d.pairCopy, numbins);
        d.pairBf = new BFAlgorithm(d.pairCopy, d.pairVad);
        // With two outputs this stays null, so later uses test the pointer first.
        if (d.numstreams == 3)
            d.keywordBf = new BFAlgorithm(d.keywordCopy, d.vad);
        d.outputCopy = new Params(p);
        // Gain control and metering are set up for the channels the synthesiser writes, so with
        // four outputs this is 3.
        d.outputCopy->numouts = d.numstreams;
        d.agc = new AGCAlgorithm(d.outputCopy);
        d.meter = new VolumeCalculator(d.outputCopy, d.analyzer->blockSize());
        d.analysisBlock = new ComplexMatrix(numchs, numbins);
        d.micView = new ComplexMatrix(p.nummics, numbins, true);
        // Views are bound once here and not again per block, so they depend on the analysis, near
        // and output matrices keeping their storage for the life of the object.
        d.analysisBlock->viewRows(0, d.micView);
        if (p.numrefs > 0) {
            d.refView = new ComplexMatrix(p.numrefs, numbins, true);
            d.analysisBlock->viewRows(p.nummics, d.refView);
        }
        d.nearBlock = new ComplexMatrix(p.nummics, numbins);
        d.echoBlock = new ComplexMatrix(p.nummics, numbins);
        d.pairView = new ComplexMatrix(2, numbins, true);
        // First and last microphone: rows 0 and 5 of six, or 0 and 1 of two. The view leads into
        // nearBlock itself, so changes made through it show up there.
        const int pair[2] = {0, p.nummics - 1};
        d.nearBlock->viewSelectedRows(pair, d.pairView);
        d.outBlock = new ComplexMatrix(d.numstreams, numbins);
        d.pairOutView = new ComplexMatrix(2, numbins, true);
        // Rows 0 and 1 take the pair's result and row 2 the third stream, which lets the
        // synthesiser read all streams from one matrix.
        d.outBlock->viewRows(0, d.pairOutView);
        if (d.numstreams == 3) {
            d.thirdOutView = new ComplexMatrix(1, numbins, true);
            d.outBlock->viewRows(2, d.thirdOutView);
        }
    } catch (...) {
        release();
        throw;
    }
}

MultistreamModeNormalBlock::~MultistreamModeNormalBlock()
{
    release();
}

// Serves both the destructor and a failed construction. Deleting a null member does nothing, so it
// does not matter how far the build got, and clearing pp makes a second call harmless.
void MultistreamModeNormalBlock::release()
{
    if (!pp)
        return;
    MultistreamPrivate& d = *pp;
    delete d.decimator;
    delete d.hpf;
    delete d.tde;
    delete d.analyzer;
    delete d.synthesizer;
    delete d.aec;
    delete d.vad;
    delete d.pairVad;
    delete d.dr;
    delete d.pairBf;
    delete d.keywordBf;
    delete d.agc;
    delete d.meter;
    // The parameter copies go after the stages that were handed pointers to them, so none of those
    // stages outlives its record.
    delete d.keywordCopy;
    delete d.pairCopy;
    delete d.outputCopy;
    delete d.analysisBlock;
    delete d.micView;
    delete d.refView;
    delete d.nearBlock;
    delete d.echoBlock;
    delete d.pairView;
    delete d.outBlock;
    delete d.pairOutView;
    delete d.thirdOutView;
    delete pp;
    pp = nullptr;
}

int MultistreamModeNormalBlock::numMics() const
{
    // This copy keeps the configured microphone count; the pair's copy would answer 2.
    return pp->keywordCopy->nummics;
}

int MultistreamModeNormalBlock::numRefs() const
{
    return pp->keywordCopy->numrefs;
}

int MultistreamModeNormalBlock::numOuts() const
{
    return pp->numouts;
}

int MultistreamModeNormalBlock::inputBlockSize() const
{
    return pp->inputBlockSize;
}

int MultistreamModeNormalBlock::outputBlockSize() const
{
    return pp->outputBlockSize;
}

int MultistreamModeNormalBlock::delay() const
{
    // Stage delays count blocks and follow the pair's path, while the synthesiser and gain control
    // report frames. A sum of 3 blocks of 160 frames gives 480, to which their frames are added.
    const int blocks = pp->aec->delay() + pp->dr->delay() + pp->pairBf->delay();
    return blocks * pp->outputBlockSize + pp->synthesizer->delay() + pp->agc->delay();
}

void MultistreamModeNormalBlock::lock(int n, const float* kwlen)
{
    pp->vad->lock(n, kwlen);
    pp->pairBf->lock(n, kwlen);
    if (pp->keywordBf)
        pp->keywordBf->lock(n, kwlen);
}

void MultistreamModeNormalBlock::unlock(int n)
{
    pp->vad->unlock(n);
    pp->pairBf->unlock(n);
    if (pp->keywordBf)
        pp->keywordBf->unlock(n);
}

float MultistreamModeNormalBlock::look(int n)
{
    const float look = pp->pairBf->look(n);
    // Zero is read as no direction set, so the detector is asked next; a pair beamformer looking
    // at exactly 0 is treated the same way.
    return look != 0.0f ? look : pp->vad->look(n);
}

void MultistreamModeNormalBlock::setLook(int n, float azimuth)
{
    pp->pairBf->setLook(n, azimuth);
    if (pp->keywordBf)
        pp->keywordBf->setLook(n, azimuth);
    pp->vad->setLook(n, azimuth);
}

void MultistreamModeNormalBlock::process(float* block, float* out)
{
    MultistreamPrivate& d = *pp;
    // The front end works in place on interleaved microphones and references. From here on a
    // channel has outputBlockSize frames, which is the length the high-pass is given.
    d.decimator->process(block, block, d.inputBlockSize);
    d.hpf->process(block, block, d.outputBlockSize);
    if (d.tde)
        d.tde->process(block, block);
    // The meter taps one of three points: 0 the aligned input with microphones and references, 1
    // the synthesised streams, 2 the streams after gain control.
    if (d.outputCopy->volume_position == 0)
        d.meter->calculate(block);
    d.analyzer->analyze(block, d.analysisBlock);
    d.aec->process(d.micView, d.refView, d.nearBlock, d.echoBlock);
    // Runs before the gain is applied, so the speech decision does not shift with agc_gain.
    d.vad->process(d.nearBlock);
    if (static_cast<double>(d.outputCopy->agc_gain) != 1.0)
        BLAS::scale(d.outputCopy->agc_gain, d.nearBlock, d.nearBlock);
    // Has to come before dereverberation, which works through pairView on the first and last rows
    // of this same nearBlock; run later, it would mix treated and untreated microphones.
    if (d.keywordBf)
        d.keywordBf->process(d.nearBlock, d.thirdOutView);
    d.dr->process(d.pairView);
    d.pairBf->process(d.pairView, d.pairOutView);
    d.synthesizer->synthesize(d.outBlock, block);
    if (d.outputCopy->volume_position == 1)
        d.meter->calculate(block);
    d.agc->process(block, block);
    if (d.outputCopy->volume_position == 2)
        d.meter->calculate(block);
    // Without a separate destination the result stays in block as numstreams interleaved channels.
    if (!out)
        return;
    if (d.numouts <= 3) {
        if (out != block)
            std::memmove(out, block, sizeof(float) * static_cast<size_t>(d.numstreams) * d.outputBlockSize);
        return;
    }
    const float probability = prob(0);
    for (int i = d.outputBlockSize - 1; i >= 0; --i) {
        // The samples are read first because out may be block. In that case frame 1 is read from
        // slots 3 to 5 and written to 4 to 7, which would destroy part of frame 2 (6 to 8) if the
        // loop ran forwards. out needs room for four channels.
        const float s0 = block[3 * i], s1 = block[3 * i + 1], s2 = block[3 * i + 2];
        out[4 * i] = s0;
        out[4 * i + 1] = s1;
        out[4 * i + 2] = s2;
        out[4 * i + 3] = probability;
    }
}

float MultistreamModeNormalBlock::doa(int)
{
    return 0.0f;
}

void MultistreamModeNormalBlock::resetDoa() {}

float MultistreamModeNormalBlock::volume(int n)
{
    return pp->meter->volume(n);
}

float MultistreamModeNormalBlock::prob(int n)
{
    // Comes from the detector over all microphones, the one process() feeds, not from the pair's.
    return pp->vad->prob(n);
}

void MultistreamModeNormalBlock::save(std::ostream&) {}

void MultistreamModeNormalBlock::load(std::istream&) {}

}  // namespace mode
}  // namespace vexal
