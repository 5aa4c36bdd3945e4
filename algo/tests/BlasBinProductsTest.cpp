/*
 * Checks the complex product kernels that treat each frequency bin as a separate matrix product,
 * comparing them with plain loops over random input. Most tests allow an error that grows with the
 * number of summed terms, while the last one demands the exact bits of a single-precision sum
 * taken in ascending order. The multiply kernels replace their output, whereas the column products
 * add to it, so those tests save the old output first. The quadratic form is compared through the
 * Hermitian completion that updateCovariance produces.
 */
#include "BlasTestSupport.h"

#include "vexal/blas/BLAS.h"

using namespace blastest;
namespace BLAS = vexal::BLAS;

namespace {

struct BinShape {
    int m;  // output rows
    int p;  // inner size
    int n;  // columns of the second tensor
    int bins;
};

// Bin counts 1, 5 and 7 are not multiples of 4, so a kernel that handles bins in groups must also
// get the remainder right. Unequal m, p and n expose swapped dimensions.
const BinShape kBinShapes[] = {{1, 1, 1, 1}, {2, 3, 2, 5}, {4, 4, 4, 160}, {8, 2, 8, 160}, {3, 8, 5, 7}};

}  // namespace

TEST(BlasBinProducts, TensorTimesFrameMatchesReferenceAndItsAbs2)
{
    Rng g(11);
    for (const BinShape& s : kBinShapes) {
        SCOPED_TRACE(testing::Message() << s.m << "x" << s.p << "x" << s.bins);
        auto a = randomTensor(s.m, s.p, s.bins, g);
        auto frame = randomComplexMatrix(s.p, s.bins, g);
        ComplexMatrix x(s.m, s.bins);
        x.fill(Complex{9, 9});  // cleared by the kernel
        Matrix xsq(s.m, s.bins);
        BLAS::multiplyBins(a.get(), frame.get(), &x);
        BLAS::multiplyBinsAbs2(a.get(), frame.get(), &xsq);
        for (int j = 0; j < s.m; ++j)
            for (int f = 0; f < s.bins; ++f) {
                cd ref = 0;
                for (int k = 0; k < s.p; ++k)
                    ref += val(a.get(), j, k, f) * val(frame.get(), k, f);
                // The allowance follows the p terms in the sum, for example 16 for p = 8.
                expectNear(val(&x, j, f), ref, 2.0 * s.p);
                // Same accumulation, so the squared magnitude matches exactly.
                EXPECT_EQ(xsq.data()[j][f], x.data()[j][f].re * x.data()[j][f].re +
                                                x.data()[j][f].im * x.data()[j][f].im);
            }
    }
}

TEST(BlasBinProducts, TensorTimesTensorOverwritesOutput)
{
    Rng g(12);
    for (const BinShape& s : kBinShapes) {
        SCOPED_TRACE(testing::Message() << s.m << "x" << s.p << "x" << s.n << "x" << s.bins);
        auto ta = randomTensor(s.m, s.p, s.bins, g);
        auto tb = randomTensor(s.p, s.n, s.bins, g);
        // The output starts with random values, so a kernel that added to it instead of replacing
        // it would fail.
        auto tc = randomTensor(s.m, s.n, s.bins, g);
        BLAS::multiplyBins(ta.get(), tb.get(), tc.get());
        for (int i = 0; i < s.m; ++i)
            for (int j = 0; j < s.n; ++j)
                for (int f = 0; f < s.bins; ++f) {
                    cd ref = 0;
                    for (int k = 0; k < s.p; ++k)
                        ref += val(ta.get(), i, k, f) * val(tb.get(), k, j, f);
                    expectNear(val(tc.get(), i, j, f), ref, 2.0 * s.p);
                }
    }
}

TEST(BlasBinProducts, IdentitySlicesCopyTheFrame)
{
    Rng g(13);
    // Only the diagonal is set below, so the test relies on a new tensor starting at zero.
    ComplexTensor3 eye(3, 3, 9);
    for (int i = 0; i < 3; ++i)
        for (int f = 0; f < 9; ++f)
            eye.data()[i][i][f] = Complex{1, 0};
    auto s = randomComplexMatrix(3, 9, g);
    ComplexMatrix x(3, 9);
    BLAS::multiplyBins(&eye, s.get(), &x);
    // Products with 1 and sums with 0 are exact in floating point, so the frame must come back the
    // same, not merely close.
    expectSame(s.get(), &x);
}

TEST(BlasBinProducts, ColumnProductsAccumulateIntoTheirOutput)
{
    Rng g(14);
    for (const BinShape& s : kBinShapes) {
        SCOPED_TRACE(testing::Message() << s.m << "x" << s.n << "x" << s.bins);
        auto a = randomComplexMatrix(s.m, s.bins, g);
        auto b = randomComplexMatrix(s.m, s.bins, g);
        auto c = randomComplexVector(s.bins, g);
        // The kernel changes c, so its starting value has to be kept for the reference.
        auto c0 = clone(c.get());
        // Two calls in a row must give the old value plus twice the sum. A kernel that cleared its
        // output would end with the sum counted once and the old value lost.
        BLAS::accumulateColumnProducts(a.get(), b.get(), c.get());
        BLAS::accumulateColumnProducts(a.get(), b.get(), c.get());
        for (int j = 0; j < s.bins; ++j) {
            cd ref = 0;
            for (int i = 0; i < s.m; ++i)
                ref += val(a.get(), i, j) * val(b.get(), i, j);
            expectNear(val(c.get(), j), val(c0.get(), j) + 2.0 * ref, 4.0 * s.m);
        }

        // The tensor form does the same for each column j, summing over the rows i without
        // conjugating either factor.
        auto ta = randomTensor(s.m, s.n, s.bins, g);
        auto tb = randomTensor(s.m, s.n, s.bins, g);
        auto tc = randomComplexMatrix(s.n, s.bins, g);
        auto tc0 = clone(tc.get());
        BLAS::accumulateColumnProducts(ta.get(), tb.get(), tc.get());
        for (int j = 0; j < s.n; ++j)
            for (int f = 0; f < s.bins; ++f) {
                cd ref = val(tc0.get(), j, f);
                for (int i = 0; i < s.m; ++i)
                    ref += val(ta.get(), i, j, f) * val(tb.get(), i, j, f);
                // The extra 1 allows for the old output value, which is one more term in the sum.
                expectNear(val(tc.get(), j, f), ref, 2.0 * s.m + 1);
            }
    }
}

TEST(BlasBinProducts, QuadraticFormReadsOnlyTheUpperTriangle)
{
    Rng g(15);
    for (int n : {1, 2, 4, 8}) {
        for (int bins : {1, 7, 160}) {
            SCOPED_TRACE(testing::Message() << n << " channels, " << bins << " bins");
            auto t = randomTensor(n, n, bins, g);  // lower triangle is garbage
            auto w = randomComplexMatrix(n, bins, g);
            Vector q(bins);
            BLAS::quadraticForm(t.get(), w.get(), &q);
            auto herm = clone(t.get());
            // With alpha 1 and beta 0 this writes the upper triangle unchanged and mirrors it into
            // the lower one. The quadratic form of the completed tensor must then equal that of
            // the tensor with garbage below the diagonal.
            BLAS::updateCovariance(1.0f, t.get(), 0.0f, w.get(), herm.get());
            Vector qh(bins);
            BLAS::quadraticForm(herm.get(), w.get(), &qh);
            expectSame(&q, &qh);
            for (int f = 0; f < bins; ++f) {
                const Dense h = hermitianSlice(t.get(), f);
                cd ref = 0;
                for (int j = 0; j < n; ++j)
                    for (int k = 0; k < n; ++k)
                        ref += std::conj(val(w.get(), j, f)) * h(j, k) * val(w.get(), k, f);
                // The terms (j,k) and (k,j) are conjugates of each other, so the full sum is real
                // apart from rounding and only its real part is compared. It has n x n terms,
                // which sets the allowance.
                expectNear(val(&q, f), ref.real(), 2.0 * n * n);
            }
        }
    }
}

TEST(BlasKernelDeathTest, ProductShapesAreAsserted)
{
    ComplexTensor3 a(2, 3, 4);
    ComplexMatrix s(2, 4), x(2, 4);
    // A tensor with 3 columns needs a frame with 3 rows, and this one has 2. The parentheses are
    // escaped because the expected text is a regular expression.
    EXPECT_DEATH(BLAS::multiplyBins(&a, &s, &x), "a->numColumns\\(\\) == s->numRows\\(\\)");
    ComplexTensor3 t(2, 2, 4);
    ComplexMatrix w(2, 4);
    Vector q(5);
    // The tensor has 4 bins but q has room for 5 values.
    EXPECT_DEATH(BLAS::quadraticForm(&t, &w, &q), "tc->depth\\(\\) == q->size\\(\\)");
}

namespace {

// x = x + a b in single precision, in the kernels' stated order.
void addProduct(Complex& x, Complex a, Complex b)
{
    // Each product is rounded before it is combined. Fusing a multiply with an add here but not in
    // the kernels, or the other way round, would change the last bits and break the comparison.
    const float re = a.re * b.re - a.im * b.im;
    const float im = a.re * b.im + a.im * b.re;
    x.re = re + x.re;
    x.im = im + x.im;
}

// Compares through sameBits because == would accept 0 against -0.
bool sameComplex(Complex a, Complex b) { return sameBits(a.re, b.re) && sameBits(a.im, b.im); }

}  // namespace

TEST(BlasBinProducts, ProductSumsKeepAscendingOrderBitForBit)
{
    // Term counts across the grouping of terms, bin counts with odd tails.
    Rng g(16);
    for (int p = 1; p <= 9; ++p)
        for (int bins : {1, 3, 160}) {
            SCOPED_TRACE(testing::Message() << p << " terms, " << bins << " bins");
            auto a = randomTensor(2, p, bins, g);
            auto s = randomComplexMatrix(p, bins, g);
            ComplexMatrix x(2, bins);
            BLAS::multiplyBins(a.get(), s.get(), &x);
            auto tb = randomTensor(p, 2, bins, g);
            ComplexTensor3 tc(2, 2, bins);
            BLAS::multiplyBins(a.get(), tb.get(), &tc);
            auto cm = randomComplexMatrix(2, bins, g);
            auto cm0 = clone(cm.get());
            // The same tensor is passed twice, which gives a sum of plain squares: an element 0 +
            // 1i contributes -1, not its power 1.
            BLAS::accumulateColumnProducts(tb.get(), tb.get(), cm.get());
            auto ma = randomComplexMatrix(p, bins, g);
            auto cv = randomComplexVector(bins, g);
            auto cv0 = clone(cv.get());
            BLAS::accumulateColumnProducts(ma.get(), s.get(), cv.get());
            for (int f = 0; f < bins; ++f) {
                for (int j = 0; j < 2; ++j) {
                    // The product starts from zero and the column product from the saved old
                    // output, matching which kernels replace and which accumulate. Starting
                    // elsewhere would change the rounding of every later addition.
                    Complex wantX{0, 0}, wantC = cm0->data()[j][f];
                    for (int k = 0; k < p; ++k)
                        addProduct(wantX, a->data()[j][k][f], s->data()[k][f]);
                    for (int i = 0; i < p; ++i)
                        addProduct(wantC, tb->data()[i][j][f], tb->data()[i][j][f]);
                    // ASSERT stops at the first differing element, so one wrong order of summation
                    // does not print a failure for each bin.
                    ASSERT_TRUE(sameComplex(x.data()[j][f], wantX)) << j << "," << f;
                    ASSERT_TRUE(sameComplex(cm->data()[j][f], wantC)) << j << "," << f;
                    for (int jj = 0; jj < 2; ++jj) {
                        Complex wantT{0, 0};
                        for (int k = 0; k < p; ++k)
                            addProduct(wantT, a->data()[j][k][f], tb->data()[k][jj][f]);
                        ASSERT_TRUE(sameComplex(tc.data()[j][jj][f], wantT)) << j << "," << jj << "," << f;
                    }
                }
                Complex wantV = cv0->data()[f];
                for (int i = 0; i < p; ++i)
                    addProduct(wantV, ma->data()[i][f], s->data()[i][f]);
                ASSERT_TRUE(sameComplex(cv->data()[f], wantV)) << f;
            }
        }
}
