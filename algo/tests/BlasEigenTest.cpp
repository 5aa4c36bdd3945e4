/*
 * Checks the two solvers for the 2x2 problem C1 w = lambda C0 w, solved separately in each bin
 * after a loading is added to both diagonals. One form takes a loading per matrix and bin, the
 * other a shared loading and a type that selects how the rows are scaled. Output row r holds the
 * conjugate of the eigenvector for eigenvalue r, with the larger eigenvalue first. An eigenvector
 * has no fixed length or phase, so the tests check the residual of the equation and then, where a
 * scaling is promised, the inverse of the rows.
 */
#include "BlasTestSupport.h"

#include "vexal/blas/BLAS.h"

using namespace blastest;
namespace BLAS = vexal::BLAS;

namespace {

constexpr int kBins = 64;

// The reference needs the same loading as the kernel, because the eigenvalues belong to the loaded
// matrices.
Dense loaded2(const ComplexTensor3* t, int f, double x)
{
    Dense a = hermitianSlice(t, f);
    a(0, 0) += x;
    a(1, 1) += x;
    return a;
}

// Largest |C1 w - lambda C0 w| relative to the sizes involved, w = conj(row r).
double rowResidual(const Dense& c1, const Dense& c0, const ComplexTensor3* rows, int r, int f,
                   double lambda)
{
    const cd w[2] = {std::conj(val(rows, r, 0, f)), std::conj(val(rows, r, 1, f))};
    double res = 0, scale = 0;
    for (int i = 0; i < 2; ++i) {
        cd e = 0;
        double s = 0;
        for (int k = 0; k < 2; ++k) {
            e += (c1(i, k) - lambda * c0(i, k)) * w[k];
            // Adds up the magnitudes of the same terms without cancellation, so the residual is
            // judged against the numbers that went into it and does not depend on the length of w.
            s += (std::abs(c1(i, k)) + std::abs(lambda * c0(i, k))) * std::abs(w[k]);
        }
        res = std::max(res, std::abs(e));
        scale = std::max(scale, s);
    }
    // The lower bound avoids a division by zero when all the terms are zero.
    return res / std::max(scale, 1e-30);
}

Dense inverseOfRows(const ComplexTensor3* t, int f) { return inverse(slice(t, f, 2)); }

}  // namespace

TEST(BlasEigen2x2, PerMatrixLoadingRowsSolveTheProblemAndUnitDiagonalInverse)
{
    Rng g(41);
    ComplexTensor3 c1(2, 2, kBins), c0(2, 2, kBins), demix(2, 2, kBins);
    fillHermitian(&c1, 20.0, g);
    fillHermitian(&c0, 5.0, g);
    auto dl1 = randomVector(kBins, g, 0.0f, 0.1f), dl0 = randomVector(kBins, g, 0.0f, 0.1f);
    Matrix ev(2, kBins);
    BLAS::generalizedEigen2x2(&c1, &c0, dl1.get(), dl0.get(), &ev, &demix);
    for (int f = 0; f < kBins; ++f) {
        SCOPED_TRACE(f);
        const Dense m1 = loaded2(&c1, f, dl1->data()[f]);
        const Dense m0 = loaded2(&c0, f, dl0->data()[f]);
        // Reference eigenvalues of m0^-1 m1 from trace and determinant.
        const Dense k = multiply(inverse(m0), m1);
        // The eigenvalues solve lambda^2 - tr lambda + det = 0. For tr = 4 and det = 3 the root
        // below is 2, which gives 3 and 1.
        const cd tr = k(0, 0) + k(1, 1), det = k(0, 0) * k(1, 1) - k(0, 1) * k(1, 0);
        // When the two eigenvalues nearly coincide, rounding can push the value under the root
        // slightly below zero, hence the clamp.
        const double disc = std::sqrt(std::max(0.0, (tr * tr - 4.0 * det).real()));
        // The tolerance is relative to the trace because the smaller eigenvalue is a difference of
        // two numbers of that size.
        EXPECT_NEAR(ev.data()[0][f], (tr.real() + disc) / 2, 1e-4 * std::abs(tr));
        EXPECT_NEAR(ev.data()[1][f], (tr.real() - disc) / 2, 1e-4 * std::abs(tr));
        EXPECT_GE(ev.data()[0][f], ev.data()[1][f]);
        for (int r = 0; r < 2; ++r)
            EXPECT_LE(rowResidual(m1, m0, &demix, r, f, ev.data()[r][f]), 1e-4) << "row " << r;
        const Dense inv = inverseOfRows(&demix, f);
        // Multiplying row r by s divides column r of the inverse by s, so a unit diagonal fixes
        // the free complex factor of each row.
        EXPECT_NEAR(std::abs(inv(0, 0) - 1.0), 0.0, 1e-3);
        EXPECT_NEAR(std::abs(inv(1, 1) - 1.0), 0.0, 1e-3);
    }
    // Every input is read before the bin is written: the output may be an input.
    auto io = clone(&c1);
    Matrix ev2(2, kBins);
    BLAS::generalizedEigen2x2(io.get(), &c0, dl1.get(), dl0.get(), &ev2, io.get());
    expectSame(&demix, io.get());
    expectSame(&ev, &ev2);
}

TEST(BlasEigen2x2, SharedLoadingRowsSolveTheProblemForEveryType)
{
    Rng g(42);
    ComplexTensor3 c1(2, 2, kBins), c2(2, 2, kBins);
    fillHermitian(&c1, 20.0, g);
    fillHermitian(&c2, 5.0, g);
    const float loading = 0.01f;
    ComplexTensor3 raw(2, 2, kBins), diagScaled(2, 2, kBins), maxScaled(2, 2, kBins), other(2, 2, kBins);
    Matrix lambda(2, kBins), lambda2(2, kBins);
    // The four calls overwrite the same lambda, and the checks below use what the last one left
    // for all sets of rows. The eigenvalues must therefore not depend on the type.
    BLAS::generalizedEigen2x2(loading, 3, &c1, &c2, &lambda, &raw);
    BLAS::generalizedEigen2x2(loading, 0, &c1, &c2, &lambda, &diagScaled);
    BLAS::generalizedEigen2x2(loading, 1, &c1, &c2, &lambda, &maxScaled);
    BLAS::generalizedEigen2x2(loading, 7, &c1, &c2, &lambda, &other);
    ComplexTensor3 untouched(2, 2, kBins);
    untouched.fill(Complex{5, 5});
    // Type 2 delivers only the eigenvalues, and the fill value 5 + 5i shows whether the rows were
    // written.
    BLAS::generalizedEigen2x2(loading, 2, &c1, &c2, &lambda2, &untouched);
    expectSame(&lambda, &lambda2);
    expectSame(&diagScaled, &other);  // any other type behaves as type 0
    for (int f = 0; f < kBins; ++f) {
        SCOPED_TRACE(f);
        const Dense m1 = loaded2(&c1, f, loading), m2 = loaded2(&c2, f, loading);
        for (int r = 0; r < 2; ++r) {
            const double l = lambda.data()[r][f];
            Dense m(2);
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    m(i, j) = m1(i, j) - l * m2(i, j);
            // At an eigenvalue the determinant of m1 - l m2 is zero. This is the size of the
            // products that cancel in it, which makes the limit relative.
            const double detScale = std::abs(m1(0, 0) * m1(1, 1)) + l * l * std::abs(m2(0, 0) * m2(1, 1));
            EXPECT_LE(std::abs(m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)), 1e-4 * detScale);
            for (const ComplexTensor3* rows : {&raw, &diagScaled, &maxScaled})
                EXPECT_LE(rowResidual(m1, m2, rows, r, f, l), 1e-4) << "row " << r;
        }
        EXPECT_GE(lambda.data()[0][f], lambda.data()[1][f]);
        const Dense invDiag = inverseOfRows(&diagScaled, f);
        const Dense invMax = inverseOfRows(&maxScaled, f);
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(std::abs(invDiag(c, c) - 1.0), 0.0, 1e-3);
            // Type 1 scales each row so that the larger of the two magnitudes in its column of the
            // inverse is 1, whichever row it is in.
            EXPECT_NEAR(std::max(std::abs(invMax(0, c)), std::abs(invMax(1, c))), 1.0, 1e-3);
        }
        EXPECT_EQ(val(&untouched, 0, 0, f), cd(5, 5));
    }
}

TEST(BlasEigen2x2, DiagonalCasesGiveTheWorkedValues)
{
    // Per-matrix loadings: c0 = 0 with dl0 = 1 makes the metric the identity.
    ComplexTensor3 c1(2, 2, 1), c0(2, 2, 1), demix(2, 2, 1);
    // With the identity as metric the eigenvalues are the diagonal values 3 and 1, already in
    // descending order, so the rows form the identity. dl1 is left at zero.
    c1.data()[0][0][0] = Complex{3, 0};
    c1.data()[1][1][0] = Complex{1, 0};
    Vector dl1(1), dl0(1);
    dl0.data()[0] = 1.0f;
    Matrix ev(2, 1);
    BLAS::generalizedEigen2x2(&c1, &c0, &dl1, &dl0, &ev, &demix);
    EXPECT_EQ(ev.data()[0][0], 3.0f);
    EXPECT_EQ(ev.data()[1][0], 1.0f);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            expectNear(val(&demix, i, j, 0), cd(i == j ? 1.0 : 0.0, 0.0), 1);

    // Shared loading 1, c2 = 0, c1 = diag(2, 0): lambda (3, 1).
    struct Row {
        int type;
        float d0;
        // Type 3 returns the rows without scaling, here with factors -2 and 2. Types 0 and 1 agree
        // because the inverse is diagonal, so its diagonal entry is also the largest in its
        // column. Type 5 behaves as type 0.
        float d1;
    } rows[] = {{3, -2.0f, 2.0f}, {0, 1.0f, 1.0f}, {1, 1.0f, 1.0f}, {5, 1.0f, 1.0f}};
    ComplexTensor3 a(2, 2, 1), zero(2, 2, 1), out(2, 2, 1);
    a.data()[0][0][0] = Complex{2, 0};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        Matrix lambda(2, 1);
        // Fills with 9 + 9i so that the expected zeros off the diagonal must really have been
        // written.
        out.fill(Complex{9, 9});
        BLAS::generalizedEigen2x2(1.0f, r.type, &a, &zero, &lambda, &out);
        EXPECT_EQ(lambda.data()[0][0], 3.0f);
        EXPECT_EQ(lambda.data()[1][0], 1.0f);
        expectNear(val(&out, 0, 0, 0), cd(r.d0, 0), 1);
        expectNear(val(&out, 1, 1, 0), cd(r.d1, 0), 1);
        expectNear(val(&out, 0, 1, 0), cd(0, 0), 1);
        expectNear(val(&out, 1, 0, 0), cd(0, 0), 1);
    }
}

TEST(BlasKernelDeathTest, EigenShapesAreAsserted)
{
    ComplexTensor3 c1(2, 2, 4), c0(2, 2, 4), d(2, 2, 4);
    Vector dl(4), dlShort(3);
    Matrix ev(2, 4), evBad(2, 3);
    // dl1 has 3 loadings for 4 bins, while dl0 is correct.
    EXPECT_DEATH(BLAS::generalizedEigen2x2(&c1, &c0, &dlShort, &dl, &ev, &d),
                 "c1->depth\\(\\) == dl1->size\\(\\) && c0->depth\\(\\) == dl0->size\\(\\)");
    // The eigenvalue matrix has 3 columns for 4 bins.
    EXPECT_DEATH(BLAS::generalizedEigen2x2(0.0f, 0, &c1, &c0, &evBad, &d),
                 "lambda->numRows\\(\\) == 2 && lambda->numColumns\\(\\) == depth");
}
