/*
 * Checks the recursive averages, output = alpha x old + beta x new, for plain values, powers,
 * cross powers and covariances, and then the kernels that condition a covariance. The coefficients
 * are either one scalar for all bins or a vector with one value per bin, and both forms are tested
 * where they exist. Many kernels are run a second time with the output placed over an input and
 * must give the same result as with separate storage. The Hermitian covariance update reads only
 * the upper triangle and writes both, with a real diagonal.
 */
#include "BlasTestSupport.h"

#include "vexal/blas/BLAS.h"

using namespace blastest;
namespace BLAS = vexal::BLAS;

namespace {

struct CovShape {
    int n;
    int bins;
};

const CovShape kCovShapes[] = {{1, 1}, {2, 5}, {4, 160}, {8, 160}, {3, 9}};

// Requires exact equality, because the lower triangle has to be a mirror of the upper one and not
// a second computation with its own rounding. For example 1 + 2i at row 0, column 1 needs 1 - 2i
// at row 1, column 0. Zeros of either sign pass, since EXPECT_EQ treats them as equal.
void expectHermitianStorage(const ComplexTensor3* t)
{
    for (int f = 0; f < t->depth(); ++f)
        for (int i = 0; i < t->numRows(); ++i) {
            EXPECT_EQ(t->data()[i][i][f].im, 0.0f);
            for (int j = i + 1; j < t->numColumns(); ++j) {
                EXPECT_EQ(t->data()[j][i][f].re, t->data()[i][j][f].re);
                EXPECT_EQ(t->data()[j][i][f].im, -t->data()[i][j][f].im);
            }
        }
}

}  // namespace

TEST(BlasAverages, VectorAndMatrixAveragesMatchReferenceAndRunInPlace)
{
    Rng g(21);
    for (int n : {1, 5, 160}) {
        SCOPED_TRACE(n);
        auto avg = randomVector(n, g), v = randomVector(n, g);
        Vector r(n);
        BLAS::updateAverage(0.9f, avg.get(), 0.1f, v.get(), &r);
        for (int i = 0; i < n; ++i)
            expectNear(val(&r, i), 0.9 * val(avg.get(), i) + 0.1 * val(v.get(), i), 1);
        // Here o is both the old average and the output, which is how a running average is
        // updated.
        expectInPlaceSame(&r, avg.get(), [&](Vector* o) { BLAS::updateAverage(0.9f, o, 0.1f, v.get(), o); });
        // The new value may be overwritten as well, so the kernel has to read both inputs of an
        // element before storing the result.
        expectInPlaceSame(&r, v.get(), [&](Vector* o) { BLAS::updateAverage(0.9f, avg.get(), 0.1f, o, o); });

        auto am = randomMatrix(3, n, g), m = randomMatrix(3, n, g);
        Matrix rm(3, n);
        BLAS::updateAverage(0.5f, am.get(), -2.0f, m.get(), &rm);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < n; ++j)
                expectNear(val(&rm, i, j), 0.5 * val(am.get(), i, j) - 2.0 * val(m.get(), i, j), 3);
        expectInPlaceSame(&rm, am.get(), [&](Matrix* o) { BLAS::updateAverage(0.5f, o, -2.0f, m.get(), o); });
        expectInPlaceSame(&rm, m.get(), [&](Matrix* o) { BLAS::updateAverage(0.5f, am.get(), -2.0f, o, o); });
    }
}

TEST(BlasAverages, PowerAndCrossPowerMatchReferenceForBothCoefficientForms)
{
    Rng g(22);
    for (int n : {1, 5, 160}) {
        SCOPED_TRACE(n);
        // The old value stands for a power, so it is drawn from 0 to 1 and not from both signs.
        auto va = randomVector(n, g, 0.0f, 1.0f);
        auto vx = randomComplexVector(n, g);
        auto alpha = randomVector(n, g, 0.5f, 1.0f), beta = randomVector(n, g, 0.0f, 0.5f);
        Vector out(n), outv(n);
        BLAS::updatePower(0.8f, va.get(), 0.2f, vx.get(), &out);
        BLAS::updatePower(alpha.get(), va.get(), beta.get(), vx.get(), &outv);
        for (int i = 0; i < n; ++i) {
            // std::norm is the squared magnitude: 3 + 4i gives 25, not 5.
            const double p = std::norm(val(vx.get(), i));
            expectNear(val(&out, i), 0.8 * val(va.get(), i) + 0.2 * p, 1);
            expectNear(val(&outv, i), val(alpha.get(), i) * val(va.get(), i) + val(beta.get(), i) * p, 1);
        }
        expectInPlaceSame(&out, va.get(), [&](Vector* o) { BLAS::updatePower(0.8f, o, 0.2f, vx.get(), o); });
        expectInPlaceSame(&outv, va.get(), [&](Vector* o) {
            BLAS::updatePower(alpha.get(), o, beta.get(), vx.get(), o);
        });

        auto in = randomComplexVector(n, g), x = randomComplexVector(n, g), y = randomComplexVector(n, g);
        ComplexVector cp(n), cpv(n);
        BLAS::updateCrossPower(0.8f, in.get(), 0.2f, x.get(), y.get(), &cp);
        BLAS::updateCrossPower(alpha.get(), in.get(), beta.get(), x.get(), y.get(), &cpv);
        for (int i = 0; i < n; ++i) {
            // The conjugate is on the first signal, x. The covariance tests below conjugate the
            // second factor instead, so the two conventions must not be mixed.
            const cd xy = std::conj(val(x.get(), i)) * val(y.get(), i);
            expectNear(val(&cp, i), 0.8 * val(in.get(), i) + 0.2 * xy, 2);
            expectNear(val(&cpv, i), val(alpha.get(), i) * val(in.get(), i) + val(beta.get(), i) * xy, 2);
        }
        expectInPlaceSame(&cp, in.get(), [&](ComplexVector* o) {
            BLAS::updateCrossPower(0.8f, o, 0.2f, x.get(), y.get(), o);
        });
        expectInPlaceSame(&cpv, in.get(), [&](ComplexVector* o) {
            BLAS::updateCrossPower(alpha.get(), o, beta.get(), x.get(), y.get(), o);
        });
        // With x = y the imaginary part is only the weighted old one.
        BLAS::updateCrossPower(0.5f, in.get(), 2.0f, x.get(), x.get(), &cp);
        // The two cross terms of conj(x) x are the same product with opposite signs and cancel
        // exactly as long as they are not fused with the addition. That is why the weight 2 leaves
        // no trace and exact equality can be asked for.
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(cp.data()[i].im, 0.5f * in->data()[i].im);
    }
}

TEST(BlasCovariance, UpdateMatchesReferenceWritesHermitianStorageAndRunsInPlace)
{
    Rng g(23);
    for (const CovShape& s : kCovShapes) {
        SCOPED_TRACE(testing::Message() << s.n << " channels, " << s.bins << " bins");
        auto cxx = randomTensor(s.n, s.n, s.bins, g);  // lower triangle is garbage
        auto x = randomComplexMatrix(s.n, s.bins, g);
        auto alpha = randomVector(s.bins, g, 0.5f, 1.0f), beta = randomVector(s.bins, g, 0.0f, 0.5f);
        ComplexTensor3 out(s.n, s.n, s.bins), outv(s.n, s.n, s.bins);
        BLAS::updateCovariance(0.9f, cxx.get(), 0.1f, x.get(), &out);
        BLAS::updateCovariance(alpha.get(), cxx.get(), beta.get(), x.get(), &outv);
        expectHermitianStorage(&out);
        expectHermitianStorage(&outv);
        for (int f = 0; f < s.bins; ++f) {
            // The reference is built from the upper triangle too, since the values below it are
            // random and must not affect the result.
            const Dense c = hermitianSlice(cxx.get(), f);
            for (int i = 0; i < s.n; ++i)
                for (int j = 0; j < s.n; ++j) {
                    // Element (i,j) is x_i conj(x_j). With x_0 = 1 and x_1 = i, element (0,1) is
                    // -i and element (1,0) is i.
                    const cd xx = val(x.get(), i, f) * std::conj(val(x.get(), j, f));
                    expectNear(val(&out, i, j, f), 0.9 * c(i, j) + 0.1 * xx, 2);
                    expectNear(val(&outv, i, j, f),
                               val(alpha.get(), f) * c(i, j) + val(beta.get(), f) * xx, 2);
                }
        }
        // Works in place because each upper element is read before it is replaced, and the
        // mirrored writes land in the lower triangle, which is never an input.
        expectInPlaceSame(&out, cxx.get(), [&](ComplexTensor3* o) {
            BLAS::updateCovariance(0.9f, o, 0.1f, x.get(), o);
        });
        expectInPlaceSame(&outv, cxx.get(), [&](ComplexTensor3* o) {
            BLAS::updateCovariance(alpha.get(), o, beta.get(), x.get(), o);
        });
    }
}

TEST(BlasCovariance, DegenerateCoefficientsGiveCompletionOrOuterProduct)
{
    Rng g(24);
    auto cxx = randomTensor(3, 3, 6, g);
    auto x = randomComplexMatrix(3, 6, g);
    ComplexTensor3 out(3, 3, 6);
    // alpha 1, beta 0: the Hermitian completion of the upper triangle.
    BLAS::updateCovariance(1.0f, cxx.get(), 0.0f, x.get(), &out);
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j) {
                // Multiplying by 1 and adding a zero product is exact, so the upper triangle must
                // survive without any rounding.
                EXPECT_EQ(out.data()[i][j][f].re, cxx->data()[i][j][f].re);
                // The random input has imaginary parts on its diagonal, and the update must drop
                // them.
                EXPECT_EQ(out.data()[i][j][f].im, i == j ? 0.0f : cxx->data()[i][j][f].im);
            }
    expectHermitianStorage(&out);
    // alpha 0, beta 1: x x^H with a real non-negative diagonal.
    BLAS::updateCovariance(0.0f, cxx.get(), 1.0f, x.get(), &out);
    // With alpha 0 the old covariance has no influence, and the diagonal is a sum of two squares,
    // which cannot be negative.
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(out.data()[i][i][f].re, 0.0f);
            for (int j = 0; j < 3; ++j)
                expectNear(val(&out, i, j, f), val(x.get(), i, f) * std::conj(val(x.get(), j, f)), 2);
        }
}

TEST(BlasCovariance, CrossCovarianceAccumulatesEveryElementInPlace)
{
    Rng g(25);
    for (int mm : {1, 2, 4})
        for (int nn : {1, 3}) {
            // An odd bin count leaves a remainder for a kernel that handles bins in groups.
            const int bins = 17;
            auto in = randomTensor(mm, nn, bins, g);
            auto x = randomComplexMatrix(mm, bins, g);
            auto y = randomComplexMatrix(nn, bins, g);
            auto alpha = randomVector(bins, g), beta = randomVector(bins, g);
            ComplexTensor3 out(mm, nn, bins);
            // x gives the rows and y the columns, so the result need not be square and has no
            // symmetry to mirror. Each input element counts, unlike in updateCovariance.
            BLAS::updateCrossCovariance(alpha.get(), in.get(), beta.get(), x.get(), y.get(), &out);
            for (int i = 0; i < mm; ++i)
                for (int j = 0; j < nn; ++j)
                    for (int f = 0; f < bins; ++f)
                        expectNear(val(&out, i, j, f),
                                   val(alpha.get(), f) * val(in.get(), i, j, f) +
                                       val(beta.get(), f) * val(x.get(), i, f) * std::conj(val(y.get(), j, f)),
                                   2);
            expectInPlaceSame(&out, in.get(), [&](ComplexTensor3* o) {
                BLAS::updateCrossCovariance(alpha.get(), o, beta.get(), x.get(), y.get(), o);
            });
        }
}

TEST(BlasCovariance, ConditioningKernels)
{
    Rng g(26);
    // Diagonal loading touches the min(rows, columns) diagonal real parts only.
    auto t = randomTensor(2, 3, 5, g);
    // The loading is done in place, so the original is copied first for the comparison.
    auto before = clone(t.get());
    BLAS::addToDiagonal(t.get(), 0.5f);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            for (int f = 0; f < 5; ++f) {
                const Complex a = before->data()[i][j][f], b = t->data()[i][j][f];
                // With 2 rows and 3 columns only (0,0) and (1,1) change, and column 2 stays as it
                // was.
                EXPECT_EQ(b.re, i == j ? a.re + 0.5f : a.re);
                EXPECT_EQ(b.im, a.im);
            }

    // Bins whose trace is strictly above the threshold are scaled and mirrored.
    ComplexTensor3 c(2, 2, 3);
    const float traces[] = {10.0f, 10.5f, 9.0f};
    for (int f = 0; f < 3; ++f) {
        // The two diagonal real parts add up to exactly the wanted trace, for example 6.5 + 4 =
        // 10.5. The imaginary part 0.25 is there to show that it is left alone.
        c.data()[0][0][f] = Complex{traces[f] - 4.0f, 0.25f};
        c.data()[1][1][f] = Complex{4.0f, 0.0f};
        c.data()[0][1][f] = Complex{1.0f, 2.0f};
        // Deliberately not the conjugate of 1 + 2i, so that the checks can tell whether the lower
        // triangle was rewritten.
        c.data()[1][0][f] = Complex{7.0f, 7.0f};
    }
    BLAS::scaleAboveTrace(&c, 10.0f, 0.5f);
    EXPECT_EQ(c.data()[0][0][0].re, 6.0f);  // equal to the threshold: unchanged
    // A bin that is not scaled is not mirrored either, so its lower triangle keeps the old 7.
    EXPECT_EQ(c.data()[1][0][0].re, 7.0f);
    // The trace 10.5 exceeds 10, so the real part becomes (10.5 - 4) x 0.5 = 3.25, while the
    // imaginary part of the diagonal is not scaled.
    EXPECT_EQ(c.data()[0][0][1].re, 3.25f);
    EXPECT_EQ(c.data()[0][0][1].im, 0.25f);
    EXPECT_EQ(c.data()[1][1][1].re, 2.0f);
    EXPECT_EQ(c.data()[0][1][1].im, 1.0f);
    // The upper element 1 + 2i becomes 0.5 + 1i, and its conjugate 0.5 - 1i replaces the old 7 +
    // 7i.
    EXPECT_EQ(c.data()[1][0][1].re, 0.5f);
    EXPECT_EQ(c.data()[1][0][1].im, -1.0f);
    // The trace 9 is below the threshold, so 9 - 4 = 5 stays.
    EXPECT_EQ(c.data()[0][0][2].re, 5.0f);

    // Phase transform: unit diagonal, unit-magnitude upper entries, mirrored.
    for (const CovShape& s : kCovShapes) {
        auto in = randomTensor(s.n, s.n, s.bins, g);
        ComplexTensor3 out(s.n, s.n, s.bins);
        BLAS::phaseTransform(1e-6f, in.get(), &out);
        expectHermitianStorage(&out);
        for (int f = 0; f < s.bins; ++f)
            for (int j = 0; j < s.n; ++j) {
                // The diagonal is exactly 1 whatever the input holds. Dividing by magnitude plus
                // 1e-6 would leave it slightly below 1.
                EXPECT_EQ(val(&out, j, j, f), cd(1.0, 0.0));
                for (int k = j + 1; k < s.n; ++k)
                    expectNear(val(&out, j, k, f), val(in.get(), j, k, f) / (std::abs(val(in.get(), j, k, f)) + 1e-6), 1);
            }
        expectInPlaceSame(&out, in.get(), [&](ComplexTensor3* o) { BLAS::phaseTransform(1e-6f, o, o); });
    }
    // Only one diagonal element is non-zero. The empty ones must still become 1, and the zero
    // off-diagonal elements must give 0 / 1e-6 = 0 rather than a NaN.
    ComplexTensor3 diag(3, 3, 2);
    diag.data()[1][1][0] = Complex{5, 0};
    ComplexTensor3 pt(3, 3, 2);
    BLAS::phaseTransform(1e-6f, &diag, &pt);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(val(&pt, i, j, 0), cd(i == j ? 1.0 : 0.0, 0.0));
}

TEST(BlasKernelDeathTest, CovarianceShapesAreAsserted)
{
    ComplexTensor3 c(2, 2, 4), o(2, 2, 4);
    ComplexMatrix x(3, 4);
    // The frame has 3 channels while the covariance is 2 x 2.
    EXPECT_DEATH(BLAS::updateCovariance(1.0f, &c, 1.0f, &x, &o),
                 "cxx->numRows\\(\\) == numrows && cxx->numColumns\\(\\) == numrows");
    ComplexMatrix x2(2, 4);
    Vector a(4), b(5);
    // Only beta has the wrong length here, so the message must name beta and not alpha.
    EXPECT_DEATH(BLAS::updateCovariance(&a, &c, &b, &x2, &o), "beta->size\\(\\) == numbins");
    ComplexVector in(4), vx(4), vy(4), out(4);
    Vector alpha(3), beta(3);
    // Both coefficient vectors have 3 values and agree with each other, so the mismatch shows only
    // against the signals with 4 bins.
    EXPECT_DEATH(BLAS::updateCrossPower(&alpha, &in, &beta, &vx, &vy, &out), "va->size\\(\\) == alpha->size\\(\\)");
}
