/*
 * Checks inversion, factorisation and rank-one updates on stacks of small complex matrices,
 * indexed by row, column and bin. One bin at a time is copied into a double precision Dense matrix
 * and either multiplied with the float result, which must give the identity, or inverted directly
 * for comparison. Outputs are preset with a sentinel where a kernel must leave bins or elements
 * alone. Exact comparisons are kept for results that must be bit-identical, such as mirrored
 * triangles, while the rest get tolerances that follow size and conditioning.
 */
#include "BlasTestSupport.h"

#include "vexal/blas/BLAS.h"

using namespace blastest;
namespace BLAS = vexal::BLAS;

namespace {

// The same constant has to go to the kernel and to the double precision reference, or the residual
// would measure the difference in loading.
constexpr float kLoading = 1e-5f;
// A whole number that float holds exactly, so untouched elements can be compared with plain
// equality.
constexpr float kSentinel = 77.0f;

// The cond value is used twice: to generate the input and to widen the tolerance in expectInverse.
struct Conditioning {
    const char* name;
    double cond;
};

const Conditioning kConditions[] = {{"well", 10.0}, {"ill", 1e4}};

// The loaded slice ta_f + x I in double precision.
Dense loaded(const ComplexTensor3* t, int f, float x)
{
    Dense a = hermitianSlice(t, f);
    // The float is widened rather than replaced by a double literal, so the reference adds the
    // same rounded value that the kernel receives.
    for (int i = 0; i < a.n; ++i)
        a(i, i) += double(x);
    return a;
}

// A X - I for the float result X, allowed to grow with the condition number.
void expectInverse(const Dense& a, const ComplexTensor3* inv, int f, int n, double cond)
{
    const Dense x = slice(inv, f, n);
    const double err = distanceFromIdentity(multiply(a, x));
    // For n = 8 the bound is 9e-5 at condition 10 and about 0.08 at condition 1e4. The constant
    // 1e-5 keeps it from getting too tight for small, well conditioned matrices.
    EXPECT_LE(err, 1e-6 * cond * n + 1e-5) << "bin " << f;
}

// Sets the real and the imaginary part, so a kernel that writes only one of them still leaves a
// visible sentinel in the other.
void fillFloat(ComplexTensor3* t, float v)
{
    t->fill(Complex{v, v});
}

}  // namespace

TEST(BlasHermitianInverse, ProductWithInputIsIdentityAcrossSizesAndConditioning)
{
    Rng g(31);
    for (const Conditioning& c : kConditions)
        for (int n : {1, 2, 3, 4, 8}) {
            SCOPED_TRACE(testing::Message() << c.name << ", n = " << n);
            const int bins = 160;
            // tr receives the intermediate factor and is not inspected here; the factorisation has
            // its own test below.
            ComplexTensor3 ta(n, n, bins), tr(n, n, bins), out(n, n, bins);
            fillHermitian(&ta, c.cond, g);
            fillFloat(&out, kSentinel);
            // Only bins 10 .. 149 are inverted.
            BLAS::invertHermitian(kLoading, &ta, &tr, &out, 10, 140);
            for (int f = 0; f < bins; ++f) {
                if (f < 10 || f >= 150) {
                    // One corner element stands for the whole bin; for n = 1 it is the only
                    // element.
                    EXPECT_EQ(out.data()[n - 1][0][f].re, kSentinel) << "bin " << f;
                    continue;
                }
                expectInverse(loaded(&ta, f, kLoading), &out, f, n, c.cond);
                for (int i = 0; i < n; ++i) {
                    // Exact checks: the diagonal must be purely real and the lower triangle a
                    // mirrored copy of the upper one. Two halves computed independently could
                    // round differently.
                    EXPECT_EQ(out.data()[i][i][f].im, 0.0f);
                    for (int j = i + 1; j < n; ++j) {
                        EXPECT_EQ(out.data()[j][i][f].re, out.data()[i][j][f].re);
                        EXPECT_EQ(out.data()[j][i][f].im, -out.data()[i][j][f].im);
                    }
                }
            }
        }
}

TEST(BlasHermitianInverse, FactorReconstructsInputWithZerosBelowAndRunsInPlace)
{
    Rng g(32);
    for (int n : {1, 2, 5, 8}) {
        SCOPED_TRACE(n);
        const int bins = 33;
        ComplexTensor3 ta(n, n, bins);
        fillHermitian(&ta, 100.0, g);
        ComplexTensor3 tr(n, n, bins);
        // The preset shows that zeros below the diagonal are written by ldl and not simply left
        // over from a new tensor.
        fillFloat(&tr, kSentinel);
        BLAS::ldl(0.5f, &ta, &tr, 0, bins);
        for (int f = 0; f < bins; ++f) {
            // U^H D U with unit upper U.
            Dense u(n), d(n);
            for (int i = 0; i < n; ++i) {
                u(i, i) = 1.0;
                // The diagonal of tr holds D. The unit diagonal of U is implied, so it is put back
                // by hand here.
                d(i, i) = tr.data()[i][i][f].re;
                EXPECT_EQ(tr.data()[i][i][f].im, 0.0f);
                for (int j = i + 1; j < n; ++j) {
                    u(i, j) = val(&tr, i, j, f);
                    EXPECT_EQ(val(&tr, j, i, f), cd(0.0, 0.0));
                }
            }
            Dense uh(n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    uh(i, j) = std::conj(u(j, i));
            // For n = 2 the product is d0 and d0 * u01 in the first row and d0 * |u01|^2 + d1 in
            // the last corner, which is the input with 0.5 added to its diagonal.
            const Dense rebuilt = multiply(uh, multiply(d, u));
            const Dense want = loaded(&ta, f, 0.5f);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    expectNear(rebuilt(i, j), want(i, j), 100.0 * n);
        }
        // With input and output shared, later pivots must still see the input values they need
        // although earlier rows are already replaced by the factor.
        expectInPlaceSame(&tr, &ta, [&](ComplexTensor3* io) { BLAS::ldl(0.5f, io, io, 0, bins); });
    }
}

TEST(BlasHermitianInverse, DiagonalAndScalarInputsGiveExactReciprocals)
{
    ComplexTensor3 ta(3, 3, 4), tr(3, 3, 4), out(3, 3, 4);
    // Only the diagonal is set; the off-diagonal elements rely on a new tensor starting at zero.
    for (int i = 0; i < 3; ++i)
        for (int f = 0; f < 4; ++f)
            ta.data()[i][i][f] = Complex{float(i + f + 2), 0.0f};
    BLAS::invertHermitian(0.25f, &ta, &tr, &out, 0, 4);
    for (int f = 0; f < 4; ++f)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // Nothing has to be eliminated, so each result is one float division, such as 1 /
                // 2.25 for i = 0, f = 0. The sum i + f + 2.25 is exact, which permits comparison
                // without a tolerance.
                const float want = i == j ? 1.0f / (float(i + f + 2) + 0.25f) : 0.0f;
                EXPECT_EQ(out.data()[i][j][f].re, want);
                EXPECT_EQ(out.data()[i][j][f].im, 0.0f);
            }

    ComplexTensor3 one(1, 1, 3), r1(1, 1, 3), o1(1, 1, 3);
    one.data()[0][0][1] = Complex{4.0f, 3.0f};  // the imaginary part is not read
    o1.fill(Complex{kSentinel, 0});
    // Offset 1 and length 1 select the middle bin only, giving 1 / 4 = 0.25 and leaving the
    // sentinels on both sides.
    BLAS::invertHermitian(0.0f, &one, &r1, &o1, 1, 1);
    EXPECT_EQ(o1.data()[0][0][1].re, 0.25f);
    EXPECT_EQ(o1.data()[0][0][0].re, kSentinel);
    EXPECT_EQ(o1.data()[0][0][2].re, kSentinel);
}

TEST(BlasHermitianInverse, ZeroPivotIsNotTestedAndGivesNonFiniteValues)
{
    // A zero pivot is the caller's business: no assertion, only non-finite values.
    ComplexTensor3 ta(2, 2, 2), tr(2, 2, 2), out(2, 2, 2);
    // Bin 0 stays all zero and meets a zero pivot, while bin 1 is the identity.
    ta.data()[0][0][1] = Complex{1, 0};
    ta.data()[1][1][1] = Complex{1, 0};
    BLAS::invertHermitian(0.0f, &ta, &tr, &out, 0, 2);
    EXPECT_FALSE(std::isfinite(out.data()[0][0][0].re));
    // The failing bin must not disturb its neighbour, even when both are processed in one call.
    EXPECT_EQ(out.data()[0][0][1].re, 1.0f);
    EXPECT_EQ(out.data()[1][1][1].re, 1.0f);
}

TEST(BlasSmallInverse, Hermitian2x2InverseAcrossConditioningWritesLeadingBlockOnly)
{
    Rng g(33);
    for (const Conditioning& c : kConditions) {
        SCOPED_TRACE(c.name);
        const int bins = 160;
        ComplexTensor3 in(2, 2, bins), out(2, 2, bins);
        fillHermitian(&in, c.cond, g);
        BLAS::invertHermitian2x2(kLoading, &in, &out);
        for (int f = 0; f < bins; ++f) {
            expectInverse(loaded(&in, f, kLoading), &out, f, 2, c.cond);
            EXPECT_EQ(out.data()[0][0][f].im, 0.0f);
            EXPECT_EQ(val(&out, 1, 0, f), std::conj(val(&out, 0, 1, f)));
        }
        expectInPlaceSame(&out, &in, [&](ComplexTensor3* io) { BLAS::invertHermitian2x2(kLoading, io, io); });
    }
    // In a larger tensor only rows and columns 0 and 1 take part; the third row and column must
    // keep the sentinel.
    ComplexTensor3 big(3, 3, 5), bigOut(3, 3, 5);
    fillHermitian(&big, 10.0, g);
    fillFloat(&bigOut, kSentinel);
    BLAS::invertHermitian2x2(kLoading, &big, &bigOut);
    for (int f = 0; f < 5; ++f) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(bigOut.data()[i][2][f].re, kSentinel);
            EXPECT_EQ(bigOut.data()[2][i][f].re, kSentinel);
        }
        // The block is cut out before inverting. The leading block of the full 3 x 3 inverse would
        // in general be a different matrix.
        Dense a(2);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                a(i, j) = hermitianSlice(&big, f)(i, j) + (i == j ? double(kLoading) : 0.0);
        expectInverse(a, &bigOut, f, 2, 10.0);
    }
}

TEST(BlasSmallInverse, General2x2InverseAndItsDeterminantFloor)
{
    Rng g(34);
    const int bins = 160;
    auto t = randomTensor(2, 2, bins, g);
    for (int f = 0; f < bins; ++f) {  // keep the blocks away from singular
        t->data()[0][0][f].re += 2.0f;
        t->data()[1][1][f].re += 2.0f;
    }
    ComplexTensor3 inv(2, 2, bins);
    BLAS::invert2x2(t.get(), &inv);
    // All four elements are independent here, so the plain slice is used instead of the Hermitian
    // one, and no loading is added.
    for (int f = 0; f < bins; ++f)
        expectInverse(slice(t.get(), f, 2), &inv, f, 2, 10.0);
    // Each result element depends on other elements of its bin, so the kernel has to read all four
    // before it stores the first.
    expectInPlaceSame(&inv, t.get(), [&](ComplexTensor3* io) { BLAS::invert2x2(io, io); });

    // |det|^2 below 1e-6: conj(det) times the adjugate.
    ComplexTensor3 s(2, 2, 1), sinv(2, 2, 1);
    // The determinant is 1e-3 * 5e-4i = 5e-7i, whose squared magnitude 2.5e-13 lies far below the
    // limit. The result is then not divided by it.
    s.data()[0][0][0] = Complex{1e-3f, 0};
    s.data()[0][1][0] = Complex{2, 1};
    s.data()[1][0][0] = Complex{0, 0};
    s.data()[1][1][0] = Complex{0, 5e-4f};
    BLAS::invert2x2(&s, &sinv);
    const cd det = cd(1e-3f, 0) * cd(0, 5e-4f);
    // The adjugate puts element (1, 1) here: -5e-7i * 5e-4i = 2.5e-10. Multiplying both sides by
    // 1e6 lifts such tiny values without changing what is compared.
    expectNear(val(&sinv, 0, 0, 0) * 1e6, std::conj(det) * cd(0, 5e-4f) * 1e6, 1);
    expectNear(val(&sinv, 0, 1, 0) * 1e6, -std::conj(det) * cd(2, 1) * 1e6, 1);
    expectNear(val(&sinv, 1, 1, 0) * 1e6, std::conj(det) * cd(1e-3f, 0) * 1e6, 1);
}

TEST(BlasRankOneUpdates, InverseCovarianceTracksTheDirectInverseForBothOverloads)
{
    Rng g(35);
    for (int n : {1, 2, 4, 8}) {
        SCOPED_TRACE(n);
        const int bins = 24;
        ComplexTensor3 r(n, n, bins), p(n, n, bins), pv(n, n, bins), tr(n, n, bins);
        fillHermitian(&r, 10.0, g);
        // Both estimates start from the same unloaded inverse, so later differences come from the
        // updates alone.
        BLAS::invertHermitian(0.0f, &r, &tr, &p, 0, bins);
        BLAS::invertHermitian(0.0f, &r, &tr, &pv, 0, bins);
        std::vector<Dense> ref;
        for (int f = 0; f < bins; ++f)
            ref.push_back(hermitianSlice(&r, f));
        // One pair of weights per bin for the vector overload; the scalar overload uses 0.95 and
        // 0.05 throughout.
        auto alpha = randomVector(bins, g, 0.9f, 0.99f);
        auto beta = randomVector(bins, g, 0.01f, 0.1f);
        std::vector<Dense> refv = ref;
        for (int step = 0; step < 20; ++step) {
            auto x = randomComplexMatrix(n, bins, g);
            // Input and output are the same tensor, so rounding errors carry over from step to
            // step as they would in a running estimate.
            BLAS::updateInverseCovariance(0.95f, &p, 0.05f, x.get(), &p);
            BLAS::updateInverseCovariance(alpha.get(), &pv, beta.get(), x.get(), &pv);
            for (int f = 0; f < bins; ++f)
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) {
                        // Column f of x is the update vector, and its outer product with its own
                        // conjugate has rank one. The references accumulate the covariance itself
                        // and are inverted once after the last step.
                        const cd xx = val(x.get(), i, f) * std::conj(val(x.get(), j, f));
                        ref[f](i, j) = 0.95 * ref[f](i, j) + 0.05 * xx;
                        refv[f](i, j) = val(alpha.get(), f) * refv[f](i, j) + val(beta.get(), f) * xx;
                    }
        }
        for (int f = 0; f < bins; ++f) {
            const Dense want = inverse(ref[f]);
            const Dense wantv = inverse(refv[f]);
            // The tolerance is relative to the largest element of the directly computed inverse,
            // because the small elements carry errors in proportion to the large ones. The same
            // scale serves both overloads.
            double scale = 0;
            for (cd e : want.a)
                scale = std::max(scale, std::abs(e));
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    EXPECT_LE(std::abs(val(&p, i, j, f) - want(i, j)), 1e-3 * scale) << f;
                    EXPECT_LE(std::abs(val(&pv, i, j, f) - wantv(i, j)), 1e-3 * scale) << f;
                }
        }
    }
}

TEST(BlasRankOneUpdates, InPlaceAndZeroBetaCases)
{
    Rng g(36);
    const int n = 4, bins = 9;
    ComplexTensor3 p(n, n, bins);
    fillHermitian(&p, 5.0, g);
    auto x = randomComplexMatrix(n, bins, g);
    auto alpha = randomVector(bins, g, 0.9f, 1.0f), beta = randomVector(bins, g, 0.0f, 0.1f);
    ComplexTensor3 out(n, n, bins), outv(n, n, bins);
    BLAS::updateInverseCovariance(0.9f, &p, 0.1f, x.get(), &out);
    BLAS::updateInverseCovariance(alpha.get(), &p, beta.get(), x.get(), &outv);
    expectInPlaceSame(&out, &p, [&](ComplexTensor3* io) { BLAS::updateInverseCovariance(0.9f, io, 0.1f, x.get(), io); });
    expectInPlaceSame(&outv, &p, [&](ComplexTensor3* io) {
        BLAS::updateInverseCovariance(alpha.get(), io, beta.get(), x.get(), io);
    });
    // Both overloads agree on Hermitian input.
    Vector a9(bins), b9(bins);
    // Filling the per-bin weights with the scalar values makes the two calls describe the same
    // update.
    a9.fill(0.9f);
    b9.fill(0.1f);
    BLAS::updateInverseCovariance(&a9, &p, &b9, x.get(), &outv);
    for (int f = 0; f < bins; ++f)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                expectNear(val(&outv, i, j, f), val(&out, i, j, f), 10);
    // beta 0: P / alpha on the upper triangle, mirrored, real diagonal.
    auto garbage = randomTensor(n, n, bins, g);
    // The input is deliberately not Hermitian, which shows that only the upper triangle and the
    // real diagonal are used. Dividing by 0.5 doubles exactly, so equality can be strict.
    BLAS::updateInverseCovariance(0.5f, garbage.get(), 0.0f, x.get(), &out);
    for (int f = 0; f < bins; ++f)
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(val(&out, i, i, f), cd(garbage->data()[i][i][f].re * 2.0f, 0.0));
            for (int j = i + 1; j < n; ++j) {
                EXPECT_EQ(val(&out, i, j, f), val(garbage.get(), i, j, f) * 2.0);
                EXPECT_EQ(val(&out, j, i, f), std::conj(val(garbage.get(), i, j, f)) * 2.0);
            }
        }
}

TEST(BlasRankOneUpdates, MixingMatrixUpdateEqualsInverseOfUpdatedDemixing)
{
    Rng g(37);
    for (int n : {2, 3, 6}) {
        // The step n - 1 visits just the first and the last row, for example 0 and 5 when n = 6.
        // Sizes must be at least 2, since n = 1 would give a step of 0 and never end.
        for (int j = 0; j < n; j += n - 1) {
            SCOPED_TRACE(testing::Message() << n << " channels, row " << j);
            const int bins = 12;
            ComplexTensor3 ma0(n, n, bins), ma1(n, n, bins);
            std::vector<Dense> w;
            for (int f = 0; f < bins; ++f) {
                // A demixing matrix near the identity is built first, and its inverse, rounded to
                // float, becomes the mixing matrix under test.
                Dense wf(n);
                for (int r = 0; r < n; ++r)
                    for (int c = 0; c < n; ++c)
                        wf(r, c) = (r == c ? 1.0 : 0.0) + 0.3 * cd(uniform(g), uniform(g));
                const Dense a = inverse(wf);
                for (int r = 0; r < n; ++r)
                    for (int c = 0; c < n; ++c)
                        ma0.data()[r][c][f] = Complex{float(a(r, c).real()), float(a(r, c).imag())};
                w.push_back(wf);
            }
            auto dw = randomComplexMatrix(n, bins, g);
            // Shrinks the random row change in place, so the updated matrix stays closer to the
            // one it started from.
            BLAS::scale(0.3f, dw.get(), dw.get());
            BLAS::updateMixingMatrix(&ma0, j, dw.get(), &ma1);
            for (int f = 0; f < bins; ++f) {
                // The reference repeats the update on the other side: the conjugate of column f of
                // dw is added to row j of the demixing matrix, and the new mixing matrix has to be
                // its inverse.
                Dense wn = w[f];
                for (int c = 0; c < n; ++c)
                    wn(j, c) += std::conj(val(dw.get(), c, f));
                expectInverse(wn, &ma1, f, n, 100.0);
            }
            // A zero change must return the input exactly, not just within rounding.
            ComplexMatrix zero(n, bins);
            BLAS::updateMixingMatrix(&ma0, j, &zero, &ma1);
            expectSame(&ma0, &ma1);
        }
    }
}

TEST(BlasKernelDeathTest, InverseRangesAndShapesAreAsserted)
{
    ComplexTensor3 t(2, 2, 4), r(2, 2, 4), o(2, 2, 4);
    // An offset equal to the depth is rejected even though the requested length is 0.
    EXPECT_DEATH(BLAS::invertHermitian(0.0f, &t, &r, &o, 4, 0), "fioffset >= 0 && fioffset < ta->depth\\(\\)");
    // Bins 1 to 4 are requested but the last one is 3: 1 + 4 exceeds the depth of 4.
    EXPECT_DEATH(BLAS::ldl(0.0f, &t, &r, 1, 4), "filen >= 0 && fioffset \\+ filen <= ta->depth\\(\\)");
    ComplexTensor3 one(1, 1, 4);
    EXPECT_DEATH(BLAS::invertHermitian2x2(0.0f, &one, &one), "tensor->numRows\\(\\) >= 2 && tensor->numColumns\\(\\) >= 2");
    ComplexMatrix dw(2, 4);
    // Two channels allow rows 0 and 1 only.
    EXPECT_DEATH(BLAS::updateMixingMatrix(&t, 2, &dw, &o), "j >= 0 && j < ma0->numColumns\\(\\)");
}
