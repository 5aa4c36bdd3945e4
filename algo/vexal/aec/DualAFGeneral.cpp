/*
 * Cancels echo by handing each microphone row to its own adaptive core, which writes the matching
 * nearend and echo rows. With two references, process first builds their mid and side rows, once
 * per block, in a buffer that all the cores then read. The constructor picks one of two tuning
 * tables by level, and setParameters can later retune every core at once. The row views and the
 * mid/side buffer are reused by each call, so one object can serve one process call at a time.
 */
#include "vexal/aec/DualAFGeneral.h"

#include "vexal/aec/AECLimits.h"
#include "vexal/aec/CSAECFDGeneral2.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/util/Assert.h"

#include <memory>
#include <vector>

namespace vexal {
namespace aec {

namespace {

// Settings 1 to 12 of the cores, after the count.
const float kLevelTable[13] = {12, 0.2f, 0.05f, 0, 1, 1, 1, 0.5f, 0, 1, 0, 0, 1};
const float kLevelZeroTable[13] = {12, 0.15f, 0.1f, 0, 1, 1, 0, 0.5f, 1, 1, 0, 0, 1};

}  // namespace

struct DualAFGeneralPrivate {
    int nummics;
    int numrefs;
    int numbins;
    std::unique_ptr<ComplexMatrix> midside;
    // Views that process points at a caller's row before each core runs; they hold no signal
    // between calls.
    std::unique_ptr<ComplexVector> micRow, nearRow, echoRow;
    std::vector<std::unique_ptr<CSAECFDGeneral2>> cores;
};

DualAFGeneral::DualAFGeneral(int nummics, int numrefs, int numbins, int aflen, int level) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 0);
    VEXAL_ASSERT(numrefs == 1 || numrefs == 2);
    VEXAL_ASSERT(numbins > 0);
    checkFilterLength("vexal, DualAFGeneral", aflen);
    std::unique_ptr<DualAFGeneralPrivate> p(new DualAFGeneralPrivate());
    p->nummics = nummics;
    p->numrefs = numrefs;
    p->numbins = numbins;
    p->midside.reset(new ComplexMatrix(numrefs, numbins));
    p->micRow.reset(new ComplexVector(numbins, true));
    p->nearRow.reset(new ComplexVector(numbins, true));
    p->echoRow.reset(new ComplexVector(numbins, true));
    for (int i = 0; i < nummics; ++i)
        p->cores.emplace_back(new CSAECFDGeneral2(16000, numrefs, aflen, numbins));
    // setParameters walks pp->cores, so pp has to be set first. Up to here the unique_ptr frees
    // the partial state if an allocation throws.
    pp = p.release();
    setParameters(level != 0 ? kLevelTable : kLevelZeroTable);
}

DualAFGeneral::~DualAFGeneral()
{
    delete pp;
}

int DualAFGeneral::numMics() const { return pp->nummics; }
int DualAFGeneral::numRefs() const { return pp->numrefs; }
int DualAFGeneral::numBins() const { return pp->numbins; }
int DualAFGeneral::delay() const { return 0; }

void DualAFGeneral::setParameters(const float* extraparams)
{
    for (auto& core : pp->cores)
        applySettings(core.get(), extraparams);
}

void DualAFGeneral::process(const ComplexMatrix* mic, const ComplexMatrix* ref, ComplexMatrix* nearend,
                            ComplexMatrix* echo)
{
    DualAFGeneralPrivate* p = pp;
    VEXAL_ASSERT(mic->numRows() == numMics() && mic->numColumns() == numBins());
    VEXAL_ASSERT(ref->numRows() == numRefs() && ref->numColumns() == numBins());
    VEXAL_ASSERT(nearend->numRows() == numMics() && nearend->numColumns() == numBins());
    VEXAL_ASSERT(echo->numRows() == numMics() && echo->numColumns() == numBins());
    const ComplexMatrix* coreRef = ref;
    if (p->numrefs == 2) {
        Complex* const* ms = p->midside->data();
        const Complex* const* x = ref->data();
        for (int k = 0; k < p->numbins; ++k) {
            // References of 0.6 and 0.2 end up as 0.4 and 0.2 after the scaling below; two
            // identical references leave the second row at zero.
            ms[0][k] = complexAdd(x[0][k], x[1][k]);
            ms[1][k] = complexSubtract(x[0][k], x[1][k]);
        }
        BLAS::scale(0.5f, p->midside.get(), p->midside.get());
        coreRef = p->midside.get();
    }
    for (int i = 0; i < p->nummics; ++i) {
        // The view takes a mutable pointer, hence the cast; the core receives the row as const.
        p->micRow->setData(const_cast<Complex*>(mic->data()[i]));
        nearend->viewRow(i, p->nearRow.get());
        echo->viewRow(i, p->echoRow.get());
        p->cores[i]->process(p->micRow.get(), coreRef, p->nearRow.get(), p->echoRow.get());
    }
}

void DualAFGeneral::save(std::ostream&) const {}

void DualAFGeneral::load(std::istream&) {}

}  // namespace aec
}  // namespace vexal
