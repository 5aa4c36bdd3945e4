/*
 * Runs a full adaptive filter for microphone 0 and derives the echo of the other microphones from
 * its result. For each of them, process averages the cross-power between the echo estimate and
 * that microphone, divides it by the averaged echo power, and applies the ratio to the current
 * echo estimate. The averages persist between calls, so blocks have to arrive in order. An extra
 * microphone costs a few operations per bin instead of another adaptive filter.
 */
#include "vexal/aec/RETFAEC.h"

#include "vexal/aec/AECLimits.h"
#include "vexal/aec/CSAECFDGeneral2.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"

#include <memory>
#include <vector>

namespace vexal {
namespace aec {

namespace {

// Proportionate adaptation is off and the core updates its filter after forming the output.
const float kCoreSettings[13] = {12, 0.15f, 0.1f, 0, 1, 1, 0, 0.5f, 1, 1, 0, 0, 1};
// The two factors add up to 1, so the powers are running averages with a memory of about 500
// blocks (1 / 0.002).
constexpr float kForget = 0.998f;
constexpr float kLearn = 0.002f;

}  // namespace

struct RETFAECPrivate {
    int nummics;
    int numrefs;
    int numbins;
    std::unique_ptr<CSAECFDGeneral2> core;
    std::unique_ptr<Vector> echopow;
    std::unique_ptr<Vector> echopowinv;
    // Indexed by microphone number; process starts at 1, since microphone 0 takes its echo
    // straight from the core.
    std::vector<std::unique_ptr<ComplexVector>> crosspow;
    std::unique_ptr<ComplexVector> micRow, nearRow, echoRow;
    // Scratch for one microphone at a time, overwritten in each pass; what is learnt lives in the
    // averaged powers.
    std::unique_ptr<ComplexVector> retf;
};

RETFAEC::RETFAEC(int nummics, int numrefs, int numbins, int aflen) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 0);
    VEXAL_ASSERT(numrefs > 0);
    VEXAL_ASSERT(numbins > 0);
    checkFilterLength("vexal, RETFAEC", aflen);
    std::unique_ptr<RETFAECPrivate> p(new RETFAECPrivate());
    p->nummics = nummics;
    p->numrefs = numrefs;
    p->numbins = numbins;
    p->core.reset(new CSAECFDGeneral2(16000, numrefs, aflen, numbins));
    applySettings(p->core.get(), kCoreSettings);
    p->echopow.reset(new Vector(numbins));
    p->echopowinv.reset(new Vector(numbins));
    for (int i = 0; i < nummics; ++i)
        p->crosspow.emplace_back(new ComplexVector(numbins));
    p->micRow.reset(new ComplexVector(numbins, true));
    p->nearRow.reset(new ComplexVector(numbins, true));
    p->echoRow.reset(new ComplexVector(numbins, true));
    p->retf.reset(new ComplexVector(numbins));
    pp = p.release();
}

RETFAEC::~RETFAEC()
{
    delete pp;
}

int RETFAEC::numMics() const { return pp->nummics; }
int RETFAEC::numRefs() const { return pp->numrefs; }
int RETFAEC::numBins() const { return pp->numbins; }
int RETFAEC::delay() const { return 0; }

void RETFAEC::process(const ComplexMatrix* mic, const ComplexMatrix* ref, ComplexMatrix* nearend, ComplexMatrix* echo)
{
    RETFAECPrivate* p = pp;
    VEXAL_ASSERT(mic->numRows() == numMics() && mic->numColumns() == numBins());
    VEXAL_ASSERT(ref->numRows() == numRefs() && ref->numColumns() == numBins());
    VEXAL_ASSERT(nearend->numRows() == numMics() && nearend->numColumns() == numBins());
    VEXAL_ASSERT(echo->numRows() == numMics() && echo->numColumns() == numBins());
    const int K = p->numbins;
    p->micRow->setData(const_cast<Complex*>(mic->data()[0]));
    nearend->viewRow(0, p->nearRow.get());
    echo->viewRow(0, p->echoRow.get());
    // Has to run first: it fills row 0 of echo, which the averages and the other microphones read
    // through echoRow and e0.
    p->core->process(p->micRow.get(), ref, p->nearRow.get(), p->echoRow.get());
    if (p->nummics == 1)
        return;

    const Complex* e0 = echo->data()[0];
    float* pow = p->echopow->data();
    float* inv = p->echopowinv->data();
    BLAS::updatePower(kForget, p->echopow.get(), kLearn, p->echoRow.get(), p->echopow.get());
    // Below 1e-6 the factor is 1, which avoids dividing by almost nothing when there has been
    // little echo.
    for (int k = 0; k < K; ++k)
        inv[k] = pow[k] >= 1e-6f ? static_cast<float>(1.0 / static_cast<double>(pow[k])) : 1.0f;
    Complex* retf = p->retf->data();
    for (int i = 1; i < p->nummics; ++i) {
        p->micRow->setData(const_cast<Complex*>(mic->data()[i]));
        ComplexVector* cross = p->crosspow[i].get();
        // The raw microphone row goes in, near-end speech included; speech unrelated to the echo
        // tends to average out over the long memory.
        BLAS::updateCrossPower(kForget, cross, kLearn, p->echoRow.get(), p->micRow.get(), cross);
        const Complex* c = cross->data();
        const Complex* y = mic->data()[i];
        Complex* ei = echo->data()[i];
        Complex* ni = nearend->data()[i];
        for (int k = 0; k < K; ++k) {
            // An echo power of 0.04 gives a factor of 25, and a cross-power of 0.02 then gives a
            // ratio of 0.5: this microphone hears the echo at half the level of microphone 0.
            retf[k] = Complex{inv[k] * c[k].re, inv[k] * c[k].im};
            ei[k] = complexMultiply(retf[k], e0[k]);
            // In these rows nearend and echo add up to the microphone again, apart from rounding.
            ni[k] = complexSubtract(y[k], ei[k]);
        }
    }
}

void RETFAEC::save(std::ostream&) const {}

void RETFAEC::load(std::istream&) {}

}  // namespace aec
}  // namespace vexal
