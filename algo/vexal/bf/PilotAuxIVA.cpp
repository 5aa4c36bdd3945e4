/*
 * Separates the microphone signals into as many sources, adapting on every block. process() first
 * writes the output with the filter left by the previous call, then derives one weight per source
 * from its energy and hands over to update(). That refines the sources one after another, keeping
 * the demixing rows and the mixing matrix in step, and finally rebuilds the output filter from
 * both. update() can also be called directly with weights chosen by the caller.
 */
#include "vexal/bf/PilotAuxIVA.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"
#include "vexal/util/MemoryBudget.h"

#include <cmath>
#include <utility>
#include <vector>

namespace vexal {
namespace bf {

namespace {

// Starting diagonal of each inverse covariance, which stands for a covariance of 1e-5.
const float kInitialInverse = 100000.0f;
const float kTraceLimit = 1000000.0f;
const float kShrink = 0.01f;
const float kEnergyFloor = 0.01f;
const double kExponent = -0.9;

void setIdentity(ComplexTensor3* t, float value)
{
    t->fill(0.0f, 0.0f);
    for (int i = 0; i < t->numRows(); ++i)
        for (int f = 0; f < t->depth(); ++f)
            t->set(i, i, f, value, 0.0f);
}

}  // namespace

struct PilotAuxIVAPrivate {
    int nummics;
    int numbins;
    float pilotratio;
    // Borrowed and read afresh in each process() call, so the caller must keep it alive and may
    // change its values between blocks.
    const Vector* targetprob;
    Matrix ysq;
    Vector r;
    Vector phi;
    std::vector<ComplexTensor3*> invcov;
    ComplexTensor3* demix;
    ComplexTensor3* outfilter;
    ComplexTensor3* mixing;
    // The two spares take the result of an update and then trade places with the live tensor,
    // which saves a copy. Swapping only permutes the pointers, so the destructor still frees each
    // tensor once.
    ComplexTensor3* spareCov;
    ComplexTensor3* spareMix;
    ComplexMatrix newRow;
    ComplexMatrix increment;
    ComplexMatrix columnView;
    ComplexMatrix rowView;

    PilotAuxIVAPrivate(int m, int k, float ratio, const Vector* target)
        : nummics(m), numbins(k), pilotratio(ratio), targetprob(target), ysq(m, k), r(m), phi(m),
          demix(new ComplexTensor3(m, m, k)), outfilter(new ComplexTensor3(m, m, k)),
          mixing(new ComplexTensor3(m, m, k)), spareCov(new ComplexTensor3(m, m, k)),
          spareMix(new ComplexTensor3(m, m, k)), newRow(m, k), increment(m, k), columnView(m, k, true),
          rowView(m, k, true)
    {
        for (int s = 0; s < m; ++s) {
            invcov.push_back(new ComplexTensor3(m, m, k));
            setIdentity(invcov.back(), kInitialInverse);
        }
        setIdentity(demix, 1.0f);
        setIdentity(outfilter, 1.0f);
        setIdentity(mixing, 1.0f);
    }

    ~PilotAuxIVAPrivate()
    {
        for (ComplexTensor3* t : invcov)
            delete t;
        delete demix;
        delete outfilter;
        delete mixing;
        delete spareCov;
        delete spareMix;
    }
};

PilotAuxIVA::PilotAuxIVA(int nummics, int numbins, float pilotratio, const Vector* targetprob)
{
    VEXAL_ASSERT(nummics >= 2);
    VEXAL_ASSERT(numbins > 0);
    VEXAL_ASSERT(pilotratio >= 0.0 && pilotratio <= 1.0);
    if (targetprob)
        VEXAL_ASSERT(targetprob->size() <= nummics);
    pp = new PilotAuxIVAPrivate(nummics, numbins, pilotratio, targetprob);
}

PilotAuxIVA::~PilotAuxIVA()
{
    delete pp;
}

double PilotAuxIVA::stateBytes(int nummics, double numbins)
{
    const double m = nummics, points = paddedCount(numbins);
    // One inverse per source plus demix, outfilter, mixing and the two spares: 4 microphones make
    // 9 tensors of 16 complex values per bin. The two views hold no storage of their own and are
    // left out.
    const double tensors = (m + 5) * m * m * points * sizeof(Complex);
    const double rows = m * points * (sizeof(float) + 2 * sizeof(Complex));
    return tensors + rows;
}

int PilotAuxIVA::numMics() const
{
    return pp->nummics;
}

int PilotAuxIVA::numBins() const
{
    return pp->numbins;
}

void PilotAuxIVA::process(float forget, bool bpmax, const ComplexMatrix* datain, ComplexMatrix* dataout)
{
    VEXAL_ASSERT(datain->numRows() == numMics() && datain->numColumns() == numBins());
    if (dataout) {
        VEXAL_ASSERT(dataout->numRows() == numMics() && dataout->numColumns() == numBins());
        // Runs before adaptation, so the first block passes through the identity filter unchanged.
        BLAS::multiplyBins(pp->outfilter, datain, dataout);
    }
    BLAS::multiplyBinsAbs2(pp->demix, datain, &pp->ysq);
    BLAS::sumRows(&pp->ysq, &pp->r);
    const int guided = pp->targetprob ? pp->targetprob->size() : 0;
    const float p0 = guided > 0 ? BLAS::rowPower(datain, 0) : 0.0f;
    for (int i = 0; i < pp->nummics; ++i) {
        float v = pp->r.get(i);
        // Guided sources blend their own energy with the reference row's. With ratio 0.5, v = 2,
        // probability 1 and p0 = 4 the result is 1 + 2 = 3. Sources from guided on keep their own
        // energy.
        if (i < guided)
            v = (1.0f - pp->pilotratio) * v + pp->targetprob->get(i) * pp->pilotratio * p0;
        // Also catches NaN, so the power below gets a positive number and the weight stays at or
        // under about 63.1.
        if (!(v >= kEnergyFloor))
            v = kEnergyFloor;
        pp->phi.set(i, static_cast<float>(std::pow(static_cast<double>(v), kExponent)));
    }
    update(forget, bpmax, &pp->phi, datain);
}

void PilotAuxIVA::update(float forget, bool bpmax, const Vector* phi, const ComplexMatrix* datain)
{
    VEXAL_ASSERT(phi->size() == numMics());
    VEXAL_ASSERT(datain->numRows() == numMics() && datain->numColumns() == numBins());
    PilotAuxIVAPrivate& d = *pp;
    const float alpha = forget;
    // The order matters: each source reads a mixing column that already reflects the rows changed
    // before it in this loop.
    for (int s = 0; s < d.nummics; ++s) {
        BLAS::updateInverseCovariance(alpha, d.invcov[s], (1.0f - alpha) * phi->get(s), datain, d.spareCov);
        std::swap(d.invcov[s], d.spareCov);
        BLAS::scaleAboveTrace(d.invcov[s], kTraceLimit, kShrink);
        d.mixing->viewColumnSlice(s, &d.columnView);
        BLAS::multiplyBins(d.invcov[s], &d.columnView, &d.newRow);
        BLAS::normalizeColumns(&d.newRow, &d.newRow);
        // The mixing update takes the increment of the row's conjugate.
        d.demix->viewRowSlice(s, &d.rowView);
        // demix holds conjugated rows, so the old row is conjugated back before it is compared
        // with newRow. This must come before the row is overwritten, as the old values are needed
        // for the difference.
        d.increment.copy(&d.rowView);
        d.increment.conjugate();
        BLAS::subtract(&d.newRow, &d.increment, &d.increment);
        d.newRow.conjugate();
        // rowView looks into demix, so this copy writes the new conjugated row there.
        d.rowView.copy(&d.newRow);
        // Carries the change of this one row into the mixing matrix, so that no full inversion is
        // needed.
        BLAS::updateMixingMatrix(d.mixing, s, &d.increment, d.spareMix);
        std::swap(d.mixing, d.spareMix);
    }
    Complex*** a = d.mixing->data();
    Complex*** w = d.demix->data();
    Complex*** o = d.outfilter->data();
    for (int k = 0; k < d.nummics; ++k) {
        for (int f = 0; f < d.numbins; ++f) {
            // Each source is scaled back to how one microphone hears it: its own microphone k, or
            // with bpmax the one with the largest gain in that bin. Squared gains 1, 4, 4 pick
            // microphone 1, since only a strictly larger value replaces the best; if all are zero,
            // k stays.
            int best = k;
            if (bpmax) {
                float top = 0.0f;
                for (int m = 0; m < d.nummics; ++m) {
                    const float e = a[m][k][f].re * a[m][k][f].re + a[m][k][f].im * a[m][k][f].im;
                    if (e > top) {
                        top = e;
                        best = m;
                    }
                }
            }
            const Complex c = a[best][k][f];
            for (int n = 0; n < d.nummics; ++n)
                o[k][n][f] = complexMultiply(c, w[k][n][f]);
        }
    }
}

const ComplexTensor3* PilotAuxIVA::outputFilter() const
{
    return pp->outfilter;
}

// update() swaps this tensor with its spare once per source, so fetch the pointer again after each
// update instead of keeping it. The one from outputFilter() stays the same.
const ComplexTensor3* PilotAuxIVA::mixing() const
{
    return pp->mixing;
}

}  // namespace bf
}  // namespace vexal
