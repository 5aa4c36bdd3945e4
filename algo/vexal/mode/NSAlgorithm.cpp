/*
 * Wraps one suppressor, chosen by number, and feeds it references and echo estimates as old as the
 * signal it works on. Every block pushes the newest side inputs into histories and hands the
 * suppressor views of the rows that lie the configured number of blocks back. The near-end matrix
 * is passed straight through to it, so callers must give delays that match the stages their signal
 * has already crossed.
 */
#include "vexal/mode/NSAlgorithm.h"

#include "vexal/Params.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/ns/KWSRESBatch.h"
#include "vexal/ns/NNMaskAECPF.h"
#include "vexal/ns/NNRES.h"
#include "vexal/ns/NSBypass.h"
#include "vexal/ns/PMWFAES.h"
#include "vexal/ns/PWFRES.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

#include <memory>

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, NSAlgorithm";

// The mask-model stages work on blocks of 160 bins only.
void requireMaskBins(int numbins)
{
    if (numbins != 160)
        raiseError(kPrefix, "Mask-model stages require 160 bins: %d", numbins);
}

// Picks the suppressor in two steps: the first switch settles the cases that need no references or
// lack them, the second builds the real one. An unknown number falls through both and raises an
// error, with or without references.
ns::NSInterface* buildMember(const Params* params, int numchs, int numbins, VADAlgorithm* vad)
{
    const int numrefs = params->numrefs;
    // The level is scaled by the same agc_gain that is applied to the signal elsewhere: a level of
    // 0.5 with a gain of 2 gives 1.
    const float gain = params->ns_level * params->agc_gain;
    switch (params->ns_algorithm) {
    case 0:
        return new ns::NSBypass(numchs, numrefs, numbins);
    case 1:
    case 2:
    case 3:
    case 100:
    case 101:
        // These suppress residual echo; without references only the pass-through fits.
        if (numrefs <= 0)
            return new ns::NSBypass(numchs, numrefs, numbins);
        break;
    default:
        break;
    }
    switch (params->ns_algorithm) {
    case 1:
        return new ns::PWFRES(numchs, numrefs, numbins, params->ns_power, gain);
    case 2:
        return new ns::PMWFAES(numchs, numrefs, numbins, params->ns_power, gain);
    case 3:
        return new ns::KWSRESBatch(numchs, numrefs, numbins, params->ns_power, gain, vad);
    case 100:
        // Checked only once references are known to exist, so the pass-through accepts other bin
        // counts even for a mask-model number.
        requireMaskBins(numbins);
        return new ns::NNMaskAECPF(numchs, numrefs, params->ns_model_base);
    case 101:
        requireMaskBins(numbins);
        return new ns::NNRES(numchs, numrefs, params->ns_power, gain, params->ns_model_base);
    default:
        break;
    }
    raiseError(kPrefix, "Unsupported NS algorithm: %d", params->ns_algorithm);
}

}  // namespace

struct NSAlgorithmPrivate {
    std::unique_ptr<ns::NSInterface> member;
    int echodelay;
    int refdelay;
    // Row 0 of a history is the newest block, the last row the one pushed
    // delay blocks ago.
    std::unique_ptr<ComplexTensor3> refHistory;
    std::unique_ptr<ComplexMatrix> refView;
    std::unique_ptr<ComplexTensor3> echoHistory;
    std::unique_ptr<ComplexMatrix> echoView;
    // The first numchs rows of echoView, for a suppressor with fewer channels than there are echo
    // rows.
    std::unique_ptr<ComplexMatrix> echoRowsView;
};

NSAlgorithm::NSAlgorithm(const Params* params, int numchs, int numbins, int refdelay, int echodelay,
                         VADAlgorithm* vad)
    : pp(nullptr)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(numbins > 0);
    VEXAL_ASSERT(refdelay >= 0);
    VEXAL_ASSERT(echodelay >= 0);
    const int nummics = params->nummics;
    const int numrefs = params->numrefs;
    // The member sees the first numchs rows of the echo estimates.
    if (numchs > nummics)
        raiseError(kPrefix, "No. of channels exceeds no. of mics: %d, %d", numchs, nummics);

    // Held by a smart pointer until complete, so an error while building the suppressor or a
    // history frees what exists already.
    std::unique_ptr<NSAlgorithmPrivate> p(new NSAlgorithmPrivate());
    p->member.reset(buildMember(params, numchs, numbins, vad));
    p->refdelay = refdelay;
    p->echodelay = echodelay;
    if (numrefs > 0) {
        // One slot more than the delay, because slot 0 is the current block: a delay of 3 needs
        // slots 0 to 3 and reads slot 3.
        p->refHistory.reset(new ComplexTensor3(refdelay + 1, numrefs, numbins));
        p->refView.reset(new ComplexMatrix(numrefs, numbins, true));
    }
    // Stores a row for each of nummics, the shape of the canceller's estimate, even if the
    // suppressor takes fewer.
    p->echoHistory.reset(new ComplexTensor3(echodelay + 1, nummics, numbins));
    p->echoView.reset(new ComplexMatrix(nummics, numbins, true));
    p->echoRowsView.reset(new ComplexMatrix(numchs, numbins, true));
    // Must come before the two calls below, which reach the histories through pp.
    pp = p.release();
    // Point the views once so that they are valid before the first block.
    delayedRefs();
    delayedEcho();
}

NSAlgorithm::~NSAlgorithm()
{
    delete pp;
}

int NSAlgorithm::numChannels() const
{
    return pp->member->numChannels();
}

int NSAlgorithm::numRefs() const
{
    return pp->member->numRefs();
}

int NSAlgorithm::numBins() const
{
    return pp->member->numBins();
}

int NSAlgorithm::delay() const
{
    return pp->member->delay();
}

void NSAlgorithm::lock(int n, const float* kwlen)
{
    pp->member->lock(n, kwlen);
}

void NSAlgorithm::unlock(int n)
{
    pp->member->unlock(n);
}

void NSAlgorithm::process(ComplexMatrix* nearend, const ComplexMatrix* ref, const ComplexMatrix* echo)
{
    // A null ref leaves the history as it was, so the suppressor then gets the same delayed
    // references as in the previous block.
    if (ref && pp->refHistory)
        pp->refHistory->pushRowSliceFront(ref);
    // The push precedes the view, so a delay of 0 delivers this very block.
    pp->echoHistory->pushRowSliceFront(echo);
    ComplexMatrix* echoView = delayedEcho();
    echoView->viewRows(0, pp->echoRowsView.get());
    pp->member->process(nearend, delayedRefs(), pp->echoRowsView.get());
}

// Null when built without references. Otherwise the matrix belongs to this object and is pointed
// anew on each call, so it should not be kept across blocks.
ComplexMatrix* NSAlgorithm::delayedRefs()
{
    if (!pp->refHistory)
        return nullptr;
    pp->refHistory->viewRowSlice(pp->refdelay, pp->refView.get());
    return pp->refView.get();
}

ComplexMatrix* NSAlgorithm::delayedEcho()
{
    pp->echoHistory->viewRowSlice(pp->echodelay, pp->echoView.get());
    return pp->echoView.get();
}

void NSAlgorithm::save(std::ostream&) const {}

void NSAlgorithm::load(std::istream&) {}

}  // namespace mode
}  // namespace vexal
