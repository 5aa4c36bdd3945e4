/*
 * Learns a 2 x 2 demixing matrix for each point of a transform over one bin's two time sequences,
 * and offers the result as time-domain filters. update() windows and transforms the inputs,
 * refreshes two weighted covariances under a growth limit, solves for new rows, replaces those
 * that are too loud and transforms the matrices back. The covariances and demix persist between
 * calls, and filter() shows what the last update() left.
 */
#include "vexal/bf/SubbandAuxIVACore.h"

#include "vexal/blas/BLAS.h"
#include "vexal/transform/FFTWrapper.h"

#include <cmath>

namespace vexal {
namespace bf {

using transform::FFTWrapper;

namespace {

// Points whose new trace exceeds 5 x (old trace + 0.001) keep the old covariance.
void guardGrowth(const ComplexTensor3* old, ComplexTensor3* fresh)
{
    // The 0.001 lets a covariance grow from nothing: an old trace of 0 admits a new one of up to
    // 0.005, and a trace of 1 admits up to 5.005.
    for (int f = 0; f < old->depth(); ++f)
        if (fresh->trace(f) > (old->trace(f) + 0.001f) * 5.0f)
            fresh->copyDepth(f, old);
}

}  // namespace

SubbandAuxIVACore::SubbandAuxIVACore(const Vector* window, FFTWrapper* fft2)
    : window(window), fft2(fft2), L(window->size()), spectra(2, L), rowView(L, true), cov0(2, 2, L), cov1(2, 2, L),
      spare0(2, 2, L), spare1(2, 2, L), dl0(L), dl1(L), lambda(2, L), demix(2, 2, L), candidate(2, 2, L),
      fiber(L), limit(L), ysq(2, L), filters{{ComplexVector(L), ComplexVector(L)}, {ComplexVector(L), ComplexVector(L)}}
{
    // Identity rows are what a point falls back on if its very first solution is rejected.
    for (int f = 0; f < L; ++f) {
        demix.set(0, 0, f, 1.0f, 0.0f);
        demix.set(1, 1, f, 1.0f, 0.0f);
    }
}

void SubbandAuxIVACore::update(ComplexVector* x0, ComplexVector* x1, float forget, float phi0, float phi1,
                               float loading)
{
    const float alpha = forget;
    ComplexVector* x[2] = {x0, x1};
    for (int m = 0; m < 2; ++m) {
        Complex* v = x[m]->data();
        for (int t = 0; t < L; ++t) {
            // The window is applied to the caller's own buffers, so their contents are used up by
            // this call.
            v[t].re = v[t].re * window->get(t);
            v[t].im = v[t].im * window->get(t);
        }
        // rowView is a view of row m, so the transform writes directly into spectra.
        spectra.viewRow(m, &rowView);
        fft2->complexForward(x[m], &rowView);
        if (m == 0)
            BLAS::abs2(&rowView, &limit);
    }
    // The new covariances go to the spares because guardGrowth still needs the old ones for
    // comparison.
    BLAS::updateCovariance(alpha, &cov0, (1.0f - alpha) * phi0, &spectra, &spare0);
    BLAS::updateCovariance(alpha, &cov1, (1.0f - alpha) * phi1, &spectra, &spare1);
    guardGrowth(&cov0, &spare0);
    guardGrowth(&cov1, &spare1);
    for (int f = 0; f < L; ++f) {
        cov0.copyDepth(f, &spare0);
        cov1.copyDepth(f, &spare1);
    }
    dl0.fill(loading);
    dl1.fill(loading);
    BLAS::generalizedEigen2x2(&cov1, &cov0, &dl1, &dl0, &lambda, &candidate);
    BLAS::scale(30.0f, &limit, &limit);
    BLAS::multiplyBinsAbs2(&candidate, &spectra, &ysq);
    for (int f = 0; f < L; ++f)
        for (int i = 0; i < 2; ++i) {
            const float y = ysq.get(i, f);
            // The isfinite test is needed because NaN would pass the comparison. A rejected row
            // takes its old coefficients at that point, while the other row is judged separately.
            if (!std::isfinite(y) || y > limit.get(f)) {
                candidate.set(i, 0, f, demix.get(i, 0, f));
                candidate.set(i, 1, f, demix.get(i, 1, f));
            }
        }
    for (int f = 0; f < L; ++f)
        demix.copyDepth(f, &candidate);
    for (int h = 0; h < 2; ++h)
        for (int l = 0; l < 2; ++l) {
            demix.getFiber(h, l, &fiber);
            fft2->complexInverse(&fiber, &filters[h][l]);
            // The shift moves lag zero from index 0 to L / 2, placing the negative lags before it
            // so that the filter reads in time order.
            FFTWrapper::fftShift(&filters[h][l]);
        }
}

const ComplexVector* SubbandAuxIVACore::filter(int h, int l) const
{
    return &filters[h][l];
}

const ComplexTensor3* SubbandAuxIVACore::covariance(int s) const
{
    return s == 0 ? &cov0 : &cov1;
}

}  // namespace bf
}  // namespace vexal
