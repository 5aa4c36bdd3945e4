/*
 * Keeps two running weighted 2 x 2 covariances per point and solves them for new demixing rows on
 * every call. process() measures the output power of the current demixing matrices, reduces it to
 * one weight per source and passes on to update(), which can also be called directly with weights
 * from outside. The tensors are exchanged by swapping pointers, with candidate as the spare that
 * takes new covariances, new rows and the inverse in turn. A pointer from demix() or mixing()
 * therefore loses its meaning at the next update().
 */
#include "vexal/bf/StereoAuxIVA.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"
#include "vexal/util/MemoryBudget.h"

#include <cmath>
#include <utility>

namespace vexal {
namespace bf {

namespace {

void setDiagonal(ComplexTensor3* t, float value)
{
    t->fill(0.0f, 0.0f);
    for (int i = 0; i < t->numRows(); ++i)
        for (int f = 0; f < t->depth(); ++f)
            t->set(i, i, f, value, 0.0f);
}

}  // namespace

struct StereoAuxIVAPrivate {
    ComplexTensor3* cov0;
    ComplexTensor3* cov1;
    ComplexTensor3* candidate;
    Matrix lambda;
    ComplexTensor3* demix;
    Vector limit;
    Matrix ysq;
    Vector phi;

    explicit StereoAuxIVAPrivate(int k)
        : cov0(new ComplexTensor3(2, 2, k)), cov1(new ComplexTensor3(2, 2, k)), candidate(new ComplexTensor3(2, 2, k)),
          lambda(2, k), demix(new ComplexTensor3(2, 2, k)), limit(k), ysq(2, k), phi(2)
    {
        // Small diagonal covariances give the first solve something other than zero to start from,
        // and the identity demixing passes both channels through until rows are learned.
        setDiagonal(cov0, 0.001f);
        setDiagonal(cov1, 0.001f);
        setDiagonal(demix, 1.0f);
    }

    ~StereoAuxIVAPrivate()
    {
        delete cov0;
        delete cov1;
        delete candidate;
        delete demix;
    }
};

StereoAuxIVA::StereoAuxIVA(int numbins)
{
    VEXAL_ASSERT(numbins > 0);
    pp = new StereoAuxIVAPrivate(numbins);
}

double StereoAuxIVA::stateBytes(double numbins)
{
    // Four 2 x 2 tensors and five float rows over the points.
    const double points = paddedCount(numbins);
    return 16 * points * sizeof(Complex) + 5 * points * sizeof(float);
}

StereoAuxIVA::~StereoAuxIVA()
{
    delete pp;
}

int StereoAuxIVA::numMics() const
{
    return NUM_MICS;
}

int StereoAuxIVA::numBins() const
{
    return pp->limit.size();
}

void StereoAuxIVA::process(float forget, float loading, int type, const ComplexMatrix* datain,
                           ComplexMatrix* dataout)
{
    VEXAL_ASSERT(datain->numRows() == numMics() && datain->numColumns() == numBins());
    if (dataout) {
        VEXAL_ASSERT(dataout->numRows() == numMics() && dataout->numColumns() == numBins());
        BLAS::multiplyBins(pp->demix, datain, dataout);
        BLAS::abs2(dataout, &pp->ysq);
    } else {
        BLAS::multiplyBinsAbs2(pp->demix, datain, &pp->ysq);
    }
    // One weight per source, taken from its power summed over all points, so the points of a
    // source are weighted together. A sum of 1 gives weight 1.
    for (int i = 0; i < NUM_MICS; ++i) {
        float r = 0.0f;
        for (int f = 0; f < numBins(); ++f)
            r = r + pp->ysq.get(i, f);
        // The negated test also sends a NaN sum to the floor. The largest weight is then
        // 0.01^-0.9, about 63.
        if (!(r >= 0.01f))
            r = 0.01f;
        pp->phi.set(i, static_cast<float>(std::pow(static_cast<double>(r), -0.9)));
    }
    update(forget, loading, type, &pp->phi, datain);
}

void StereoAuxIVA::update(float forget, float loading, int type, const Vector* phi, const ComplexMatrix* fxdata)
{
    VEXAL_ASSERT(phi->size() == NUM_MICS);
    VEXAL_ASSERT(fxdata->numRows() == numMics() && fxdata->numColumns() == numBins());
    StereoAuxIVAPrivate& d = *pp;
    const float alpha = forget;
    // The result goes to the spare and the swap makes it current, which frees the old covariance
    // as the spare for the next step.
    BLAS::updateCovariance(alpha, d.cov0, (1.0f - alpha) * phi->get(0), fxdata, d.candidate);
    std::swap(d.cov0, d.candidate);
    BLAS::updateCovariance(alpha, d.cov1, (1.0f - alpha) * phi->get(1), fxdata, d.candidate);
    std::swap(d.cov1, d.candidate);
    BLAS::generalizedEigen2x2(loading, type, d.cov1, d.cov0, &d.lambda, d.candidate);
    BLAS::abs2Row(fxdata, 0, &d.limit);
    BLAS::scale(30.0f, &d.limit, &d.limit);
    BLAS::multiplyBinsAbs2(d.candidate, fxdata, &d.ysq);
    Complex*** c = d.candidate->data();
    Complex*** w = d.demix->data();
    // Each row is judged on its own at each point. With microphone 0 at power 2 the limit is 60,
    // so a row giving 61 keeps its previous coefficients. NaN compares false with the limit, hence
    // the separate isfinite test.
    for (int f = 0; f < numBins(); ++f)
        for (int i = 0; i < NUM_MICS; ++i) {
            const float y = d.ysq.get(i, f);
            if (!std::isfinite(y) || y > d.limit.get(f)) {
                c[i][0][f] = w[i][0][f];
                c[i][1][f] = w[i][1][f];
            }
        }
    std::swap(d.demix, d.candidate);
}

const ComplexTensor3* StereoAuxIVA::demix() const
{
    return pp->demix;
}

const ComplexTensor3* StereoAuxIVA::mixing()
{
    // The inverse is written to the spare tensor, so the demixing matrices stay intact but the
    // result is overwritten by the next update().
    BLAS::invert2x2(pp->demix, pp->candidate);
    return pp->candidate;
}

}  // namespace bf
}  // namespace vexal
