/*
 * Checks real and complex vector and matrix kernels against references computed in double
 * precision. The entries of two tables draw random operands, run a kernel into a separate output
 * and compare the results; many then repeat the call with the output aliased to an input. Two
 * parameterized suites run each entry at every listed shape, passing one seeded generator along,
 * so the data depends on the order of draws. The standalone tests at the end use hand-computed
 * numbers for what random data would not reach: ties, empty input, thresholds, partial ranges,
 * summation order and assertion texts.
 */
#include "BlasTestSupport.h"

#include "vexal/blas/BLAS.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <string>

using namespace blastest;
namespace BLAS = vexal::BLAS;

namespace {

// Both extents must be at least 1, because entries divide by cols and index row 0, the last row
// and the last column directly.
struct Shape {
    int rows;
    int cols;
};

// Vectors use cols elements; matrices rows x cols.
const Shape kShapes[] = {{1, 1}, {1, 5}, {3, 7}, {4, 160}};

// One table row. The run callback reports through gtest expectations and returns nothing, so a
// failed comparison does not stop the remaining checks. The name is also turned into the test name
// by caseName.
struct KernelCase {
    const char* name;
    std::function<void(Shape, Rng&)> run;
};

// Googletest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// KernelCase; without it a failing parameter would be printed as raw bytes.
void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.name; }

// Takes the length from the output under test, so ref must be callable for each of its indices.
// The scale goes to expectNear as the error allowance; callers raise it when a result gathers more
// roundings.
template <typename Ref>
void checkVector(const Vector* v, Ref ref, double scale)
{
    for (int i = 0; i < v->size(); ++i)
        expectNear(val(v, i), ref(i), scale);
}

// Same scheme with ref called as ref(row, column), so a kernel that swaps the two indices fails on
// the non-square shapes.
template <typename Ref>
void checkMatrix(const Matrix* m, Ref ref, double scale)
{
    for (int i = 0; i < m->numRows(); ++i)
        for (int j = 0; j < m->numColumns(); ++j)
            expectNear(val(m, i, j), ref(i, j), scale);
}

template <typename Ref>
void checkComplexVector(const ComplexVector* v, Ref ref, double scale)
{
    for (int i = 0; i < v->size(); ++i)
        expectNear(val(v, i), ref(i), scale);
}

template <typename Ref>
void checkComplexMatrix(const ComplexMatrix* m, Ref ref, double scale)
{
    for (int i = 0; i < m->numRows(); ++i)
        for (int j = 0; j < m->numColumns(); ++j)
            expectNear(val(m, i, j), ref(i, j), scale);
}

const KernelCase kElementCases[] = {
    {"add Vector", [](Shape s, Rng& g) {
         // The declarators are evaluated left to right, so a takes the first draws and b the next
         // ones, which keeps the data reproducible for a given seed.
         auto a = randomVector(s.cols, g), b = randomVector(s.cols, g);
         Vector c(s.cols);
         BLAS::add(a.get(), b.get(), &c);
         checkVector(&c, [&](int i) { return val(a.get(), i) + val(b.get(), i); }, 2);
         // The lambda gets one object to use as operand and output at once, and c from the
         // separate-output call is the result it has to reproduce. Each operand position is
         // aliased in its own run.
         expectInPlaceSame(&c, a.get(), [&](Vector* o) { BLAS::add(o, b.get(), o); });
         expectInPlaceSame(&c, b.get(), [&](Vector* o) { BLAS::add(a.get(), o, o); });
     }},
    {"add Matrix", [](Shape s, Rng& g) {
         auto a = randomMatrix(s.rows, s.cols, g), b = randomMatrix(s.rows, s.cols, g);
         Matrix c(s.rows, s.cols);
         BLAS::add(a.get(), b.get(), &c);
         checkMatrix(&c, [&](int i, int j) { return val(a.get(), i, j) + val(b.get(), i, j); }, 2);
         expectInPlaceSame(&c, a.get(), [&](Matrix* o) { BLAS::add(o, b.get(), o); });
         expectInPlaceSame(&c, b.get(), [&](Matrix* o) { BLAS::add(a.get(), o, o); });
     }},
    {"add ComplexVector", [](Shape s, Rng& g) {
         auto a = randomComplexVector(s.cols, g), b = randomComplexVector(s.cols, g);
         ComplexVector c(s.cols);
         BLAS::add(a.get(), b.get(), &c);
         checkComplexVector(&c, [&](int i) { return val(a.get(), i) + val(b.get(), i); }, 2);
         expectInPlaceSame(&c, a.get(), [&](ComplexVector* o) { BLAS::add(o, b.get(), o); });
         expectInPlaceSame(&c, b.get(), [&](ComplexVector* o) { BLAS::add(a.get(), o, o); });
     }},
    {"add ComplexMatrix", [](Shape s, Rng& g) {
         auto a = randomComplexMatrix(s.rows, s.cols, g), b = randomComplexMatrix(s.rows, s.cols, g);
         ComplexMatrix c(s.rows, s.cols);
         BLAS::add(a.get(), b.get(), &c);
         checkComplexMatrix(&c, [&](int i, int j) { return val(a.get(), i, j) + val(b.get(), i, j); }, 2);
         expectInPlaceSame(&c, a.get(), [&](ComplexMatrix* o) { BLAS::add(o, b.get(), o); });
         expectInPlaceSame(&c, b.get(), [&](ComplexMatrix* o) { BLAS::add(a.get(), o, o); });
     }},
    {"subtract Vector", [](Shape s, Rng& g) {
         auto a = randomVector(s.cols, g), b = randomVector(s.cols, g);
         Vector c(s.cols);
         BLAS::subtract(a.get(), b.get(), &c);
         checkVector(&c, [&](int i) { return val(a.get(), i) - val(b.get(), i); }, 2);
         expectInPlaceSame(&c, a.get(), [&](Vector* o) { BLAS::subtract(o, b.get(), o); });
         // Aliasing the subtrahend is the order-sensitive case: o[i] has to be read before a[i] -
         // o[i] replaces it.
         expectInPlaceSame(&c, b.get(), [&](Vector* o) { BLAS::subtract(a.get(), o, o); });
     }},
    {"subtract ComplexVector", [](Shape s, Rng& g) {
         auto a = randomComplexVector(s.cols, g), b = randomComplexVector(s.cols, g);
         ComplexVector c(s.cols);
         BLAS::subtract(a.get(), b.get(), &c);
         checkComplexVector(&c, [&](int i) { return val(a.get(), i) - val(b.get(), i); }, 2);
         expectInPlaceSame(&c, a.get(), [&](ComplexVector* o) { BLAS::subtract(o, b.get(), o); });
         expectInPlaceSame(&c, b.get(), [&](ComplexVector* o) { BLAS::subtract(a.get(), o, o); });
     }},
    {"subtract ComplexMatrix", [](Shape s, Rng& g) {
         auto a = randomComplexMatrix(s.rows, s.cols, g), b = randomComplexMatrix(s.rows, s.cols, g);
         ComplexMatrix c(s.rows, s.cols);
         BLAS::subtract(a.get(), b.get(), &c);
         checkComplexMatrix(&c, [&](int i, int j) { return val(a.get(), i, j) - val(b.get(), i, j); }, 2);
         expectInPlaceSame(&c, a.get(), [&](ComplexMatrix* o) { BLAS::subtract(o, b.get(), o); });
         expectInPlaceSame(&c, b.get(), [&](ComplexMatrix* o) { BLAS::subtract(a.get(), o, o); });
     }},
    {"scale all types", [](Shape s, Rng& g) {
         // -1.75 is -7/4 and exact in binary, so the double reference multiplies by precisely the
         // factor the float kernel uses.
         const float x = -1.75f;
         auto v = randomVector(s.cols, g);
         Vector vo(s.cols);
         BLAS::scale(x, v.get(), &vo);
         checkVector(&vo, [&](int i) { return x * val(v.get(), i); }, 2);
         expectInPlaceSame(&vo, v.get(), [&](Vector* o) { BLAS::scale(x, o, o); });
         auto m = randomMatrix(s.rows, s.cols, g);
         Matrix mo(s.rows, s.cols);
         BLAS::scale(x, m.get(), &mo);
         checkMatrix(&mo, [&](int i, int j) { return x * val(m.get(), i, j); }, 2);
         expectInPlaceSame(&mo, m.get(), [&](Matrix* o) { BLAS::scale(x, o, o); });
         auto cv = randomComplexVector(s.cols, g);
         ComplexVector cvo(s.cols);
         BLAS::scale(x, cv.get(), &cvo);
         // The operator* of std::complex deduces one scalar type from both operands, so the float
         // factor has to be widened to match the double precision value.
         checkComplexVector(&cvo, [&](int i) { return double(x) * val(cv.get(), i); }, 2);
         expectInPlaceSame(&cvo, cv.get(), [&](ComplexVector* o) { BLAS::scale(x, o, o); });
         auto cm = randomComplexMatrix(s.rows, s.cols, g);
         ComplexMatrix cmo(s.rows, s.cols);
         BLAS::scale(x, cm.get(), &cmo);
         checkComplexMatrix(&cmo, [&](int i, int j) { return double(x) * val(cm.get(), i, j); }, 2);
         expectInPlaceSame(&cmo, cm.get(), [&](ComplexMatrix* o) { BLAS::scale(x, o, o); });
     }},
    {"scaleColumns", [](Shape s, Rng& g) {
         // Holds one factor per column, so element (i, j) is multiplied by sc[j] whatever its row.
         // The same factors serve the complex and the real overload.
         auto sc = randomVector(s.cols, g);
         auto cm = randomComplexMatrix(s.rows, s.cols, g);
         ComplexMatrix cr(s.rows, s.cols);
         BLAS::scaleColumns(sc.get(), cm.get(), &cr);
         checkComplexMatrix(&cr, [&](int i, int j) { return val(sc.get(), j) * val(cm.get(), i, j); }, 1);
         expectInPlaceSame(&cr, cm.get(), [&](ComplexMatrix* o) { BLAS::scaleColumns(sc.get(), o, o); });
         auto m = randomMatrix(s.rows, s.cols, g);
         Matrix r(s.rows, s.cols);
         BLAS::scaleColumns(sc.get(), m.get(), &r);
         checkMatrix(&r, [&](int i, int j) { return val(sc.get(), j) * val(m.get(), i, j); }, 1);
         expectInPlaceSame(&r, m.get(), [&](Matrix* o) { BLAS::scaleColumns(sc.get(), o, o); });
     }},
    {"multiplyElements Vector and Vector x ComplexVector", [](Shape s, Rng& g) {
         auto a = randomVector(s.cols, g), b = randomVector(s.cols, g);
         Vector c(s.cols);
         BLAS::multiplyElements(a.get(), b.get(), &c);
         // Each element is one rounded product, so scale 1 is enough. The complex products further
         // down add two products per component and are given 2.
         checkVector(&c, [&](int i) { return val(a.get(), i) * val(b.get(), i); }, 1);
         expectInPlaceSame(&c, a.get(), [&](Vector* o) { BLAS::multiplyElements(o, b.get(), o); });
         expectInPlaceSame(&c, b.get(), [&](Vector* o) { BLAS::multiplyElements(a.get(), o, o); });
         auto cb = randomComplexVector(s.cols, g);
         ComplexVector cc(s.cols);
         BLAS::multiplyElements(a.get(), cb.get(), &cc);
         checkComplexVector(&cc, [&](int i) { return val(a.get(), i) * val(cb.get(), i); }, 1);
         // Only the complex operand can be aliased here, since the output is a ComplexVector and a
         // is a real Vector.
         expectInPlaceSame(&cc, cb.get(), [&](ComplexVector* o) { BLAS::multiplyElements(a.get(), o, o); });
     }},
    {"multiplyElements ComplexVector", [](Shape s, Rng& g) {
         auto a = randomComplexVector(s.cols, g), b = randomComplexVector(s.cols, g);
         ComplexVector c(s.cols);
         BLAS::multiplyElements(a.get(), b.get(), &c);
         checkComplexVector(&c, [&](int i) { return val(a.get(), i) * val(b.get(), i); }, 2);
         expectInPlaceSame(&c, a.get(), [&](ComplexVector* o) { BLAS::multiplyElements(o, b.get(), o); });
         expectInPlaceSame(&c, b.get(), [&](ComplexVector* o) { BLAS::multiplyElements(a.get(), o, o); });
     }},
    {"multiplyConjugateElements", [](Shape s, Rng& g) {
         auto a = randomComplexVector(s.cols, g), b = randomComplexVector(s.cols, g);
         ComplexVector c(s.cols);
         BLAS::multiplyConjugateElements(a.get(), b.get(), &c);
         // The conjugate belongs to the first operand. With a = b = i the result is (-i) * i = 1,
         // while the plain product would give -1.
         checkComplexVector(&c, [&](int i) { return std::conj(val(a.get(), i)) * val(b.get(), i); }, 2);
     }},
    {"multiplyElements ComplexMatrix", [](Shape s, Rng& g) {
         auto a = randomComplexMatrix(s.rows, s.cols, g), b = randomComplexMatrix(s.rows, s.cols, g);
         ComplexMatrix c(s.rows, s.cols);
         BLAS::multiplyElements(a.get(), b.get(), &c);
         checkComplexMatrix(&c, [&](int i, int j) { return val(a.get(), i, j) * val(b.get(), i, j); }, 2);
     }},
    {"multiplyAdd", [](Shape s, Rng& g) {
         auto a = randomVector(s.cols, g), b = randomVector(s.cols, g), c = randomVector(s.cols, g);
         Vector r(s.cols);
         BLAS::multiplyAdd(a.get(), b.get(), c.get(), &r);
         // The first argument is the addend and the other two are the factors: a = 1, b = 2, c = 3
         // gives 2 * 3 + 1 = 7, not 1 * 2 + 3 = 5.
         checkVector(&r, [&](int i) { return val(b.get(), i) * val(c.get(), i) + val(a.get(), i); }, 2);
         expectInPlaceSame(&r, a.get(), [&](Vector* o) { BLAS::multiplyAdd(o, b.get(), c.get(), o); });
         expectInPlaceSame(&r, b.get(), [&](Vector* o) { BLAS::multiplyAdd(a.get(), o, c.get(), o); });
         expectInPlaceSame(&r, c.get(), [&](Vector* o) { BLAS::multiplyAdd(a.get(), b.get(), o, o); });
     }},
    {"reciprocal", [](Shape s, Rng& g) {
         auto in = randomMatrix(s.rows, s.cols, g);
         Matrix out(s.rows, s.cols);
         BLAS::reciprocal(2.0f, in.get(), &out);
         // The scalar is an offset added before the division, not a numerator: an element of 0
         // gives 1 / (0 + 2) = 0.5.
         checkMatrix(&out, [&](int i, int j) { return 1.0 / (val(in.get(), i, j) + 2.0); }, 1);
         expectInPlaceSame(&out, in.get(), [&](Matrix* o) { BLAS::reciprocal(2.0f, o, o); });
     }},
    {"emphasis filters invert each other", [](Shape s, Rng& g) {
         auto x = randomVector(s.cols, g);
         Vector y(s.cols), z(s.cols);
         // The second argument stands for the input sample before x[0]. The return value is the
         // last input sample, which is what a following block would need in that place.
         const float last = BLAS::preEmphasis(0.9f, 0.25f, x.get(), &y);
         EXPECT_EQ(last, x->data()[s.cols - 1]);
         double prev = 0.25;
         for (int i = 0; i < s.cols; ++i) {
             // Each output depends on the unfiltered previous input, so the reference keeps that
             // input in prev and starts it at the 0.25 passed to the kernel.
             expectNear(val(&y, i), val(x.get(), i) - 0.9 * prev, 2);
             prev = val(x.get(), i);
         }
         // In place, x[i - 1] has already been replaced when x[i] is filtered in ascending order,
         // so the kernel must hold on to the original value.
         expectInPlaceSame(&y, x.get(), [&](Vector* o) { BLAS::preEmphasis(0.9f, 0.25f, o, o); });
         // De-emphasis with the same state restores the input.
         const float end = BLAS::deEmphasis(0.9f, 0.25f, &y, &z);
         // De-emphasis is recursive, so an error in one sample carries into the next ones,
         // shrinking by 0.9 each time. The total stays below 1 / (1 - 0.9) = 10 single errors
         // whatever the length, and scale 20 allows two units for each.
         checkVector(&z, [&](int i) { return val(x.get(), i); }, 20);
         // Here the returned state is the last output sample, not the last input, because the
         // recursion feeds on its own output.
         EXPECT_EQ(end, z.data()[s.cols - 1]);
         expectInPlaceSame(&z, &y, [&](Vector* o) { BLAS::deEmphasis(0.9f, 0.25f, o, o); });
     }},
};

// The allowances for sums in this table grow with the number of terms, since each float addition
// can round: the row sum at 160 columns gets scale 160, whereas its mean is divided back down and
// gets 1.
const KernelCase kReductionCases[] = {
    {"sum, mean, meanVariance, sumRows", [](Shape s, Rng& g) {
         auto m = randomMatrix(s.rows, s.cols, g);
         // data() yields row pointers, so this is the contiguous first row, as needed by the
         // overloads that take a raw pointer and a count.
         const float* row0 = m->data()[0];
         double ref = 0;
         for (int j = 0; j < s.cols; ++j)
             ref += row0[j];
         expectNear(BLAS::sum(row0, s.cols), ref, s.cols);
         expectNear(BLAS::mean(row0, s.cols), ref / s.cols, 1);
         // This is the population variance, divided by the count and not by count - 1. A single
         // column therefore gives 0 instead of 0 / 0.
         double var = 0;
         for (int j = 0; j < s.cols; ++j)
             var += (row0[j] - ref / s.cols) * (row0[j] - ref / s.cols);
         float mu = 0, v = 0;
         BLAS::meanVariance(row0, s.cols, &mu, &v);
         expectNear(mu, ref / s.cols, 1);
         expectNear(v, var / s.cols, 1);
         Vector rows(s.rows);
         BLAS::sumRows(m.get(), &rows);
         for (int i = 0; i < s.rows; ++i) {
             double r = 0;
             for (int j = 0; j < s.cols; ++j)
                 r += val(m.get(), i, j);
             expectNear(val(&rows, i), r, s.cols);
         }
     }},
    {"powers and abs2", [](Shape s, Rng& g) {
         auto m = randomComplexMatrix(s.rows, s.cols, g);
         double total = 0;
         Vector rp(s.rows), cp(s.cols), a2row(s.cols);
         Matrix a2(s.rows, s.cols), la(s.rows, s.cols);
         BLAS::rowPowers(m.get(), &rp);
         // The last two arguments are the first column and the number of columns; here they cover
         // the full width.
         BLAS::columnPowers(m.get(), &cp, 0, s.cols);
         BLAS::abs2(m.get(), &a2);
         BLAS::abs2Row(m.get(), s.rows - 1, &a2row);
         // The constant is added to the power before the logarithm, so a zero element gives
         // ln(1e-6) instead of minus infinity.
         BLAS::logAbs2(1e-6f, m.get(), &la);
         for (int i = 0; i < s.rows; ++i) {
             double r = 0;
             for (int j = 0; j < s.cols; ++j) {
                 // std::norm is the squared magnitude: 3 + 4i gives 25, not 5.
                 const double p = std::norm(val(m.get(), i, j));
                 r += p;
                 expectNear(val(&a2, i, j), p, 1);
                 expectNear(val(&la, i, j), std::log(p + 1e-6), 1);
             }
             // Every element adds two squares, real and imaginary, so the allowance is twice the
             // number of columns.
             expectNear(val(&rp, i), r, 2.0 * s.cols);
             expectNear(BLAS::rowPower(m.get(), i), r, 2.0 * s.cols);
             total += r;
         }
         for (int j = 0; j < s.cols; ++j) {
             double c = 0;
             for (int i = 0; i < s.rows; ++i)
                 c += std::norm(val(m.get(), i, j));
             expectNear(val(&cp, j), c, 2.0 * s.rows);
             expectNear(val(&a2row, j), std::norm(val(m.get(), s.rows - 1, j)), 1);
         }
         expectNear(BLAS::power(m.get()), total, 2.0 * s.rows * s.cols);
         ComplexVector row(s.cols, true);
         m->viewRow(0, &row);
         // rp[0] has been compared with the double reference above, so it can serve as the
         // expected value for the same row passed as a vector.
         expectNear(BLAS::power(&row), val(&rp, 0), 2.0 * s.cols);
         Vector rowAbs2(s.cols), rowLog(s.cols);
         BLAS::abs2(&row, &rowAbs2);
         BLAS::logAbs2(1.0f, &row, &rowLog);
         for (int j = 0; j < s.cols; ++j) {
             // Equality is exact: the vector and matrix forms have to produce the same float for
             // the same element, not merely close ones.
             EXPECT_EQ(rowAbs2.data()[j], a2.data()[0][j]);
             expectNear(val(&rowLog, j), std::log(std::norm(val(&row, j)) + 1.0), 1);
         }
     }},
    {"normalize and dotColumnsAbs2", [](Shape s, Rng& g) {
         auto m = randomComplexMatrix(s.rows, s.cols, g);
         auto y = randomComplexMatrix(s.rows, s.cols, g);
         ComplexMatrix out(s.rows, s.cols);
         BLAS::normalizeColumns(m.get(), &out);
         Vector ysq(s.cols);
         BLAS::dotColumnsAbs2(m.get(), y.get(), &ysq);
         for (int j = 0; j < s.cols; ++j) {
             double nrm = 0;
             cd dot = 0;
             for (int i = 0; i < s.rows; ++i) {
                 nrm += std::norm(val(m.get(), i, j));
                 // The conjugate is on the first matrix. Once the magnitude is squared the phase
                 // of the sum is gone, so the result is real and not negative.
                 dot += std::conj(val(m.get(), i, j)) * val(y.get(), i, j);
             }
             nrm = std::sqrt(nrm);
             for (int i = 0; i < s.rows; ++i)
                 expectNear(val(&out, i, j), val(m.get(), i, j) / nrm, 2);
             // The dot product gathers error over rows terms, and squaring multiplies that error
             // by the size of the sum, which grows with rows too. The allowance therefore grows
             // with rows squared.
             expectNear(val(&ysq, j), std::norm(dot), 4.0 * s.rows * s.rows);
         }
         // A column's norm has to be complete before its first element is overwritten; otherwise
         // later rows would be divided by a norm that mixes old and scaled values.
         expectInPlaceSame(&out, m.get(), [&](ComplexMatrix* o) { BLAS::normalizeColumns(o, o); });
         ComplexVector row(s.cols, true), u(s.cols);
         m->viewRow(0, &row);
         BLAS::normalize(&row, &u);
         // Unlike the column loop above, nrm stays a sum of squares here and the root is taken at
         // each comparison.
         double nrm = 0;
         for (int j = 0; j < s.cols; ++j)
             nrm += std::norm(val(&row, j));
         for (int j = 0; j < s.cols; ++j)
             expectNear(val(&u, j), val(&row, j) / std::sqrt(nrm), 2);
         expectInPlaceSame(&u, &row, [&](ComplexVector* o) { BLAS::normalize(o, o); });
     }},
};

// The fixtures hold no state. They are separate types so that each table can be bound to its own
// test body.
class ElementwiseKernels : public ::testing::TestWithParam<KernelCase> {};
class ReductionKernels : public ::testing::TestWithParam<KernelCase> {};

// Googletest accepts only letters, digits and underscores here and needs unique names. "sum, mean,
// meanVariance, sumRows" becomes "sum__mean__meanVariance__sumRows", and two entries that differ
// only in punctuation would collide.
std::string caseName(const ::testing::TestParamInfo<KernelCase>& info)
{
    std::string s;
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // can hold.
    for (const char* p = info.param.name; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

}  // namespace

TEST_P(ElementwiseKernels, MatchDoubleReferenceAndInPlaceCallsAtEveryShape)
{
    // The seed is fixed for repeatable runs. The generator lives across the loop, so inserting a
    // shape changes the data of all shapes after it.
    Rng g(1234);
    for (Shape s : kShapes) {
        // The expectations sit in shared lambdas and helpers whose line numbers do not tell the
        // shape; the trace adds it to each failure in this iteration.
        SCOPED_TRACE(testing::Message() << s.rows << " x " << s.cols);
        GetParam().run(s, g);
    }
}

TEST_P(ReductionKernels, MatchDoubleReferenceAtEveryShape)
{
    Rng g(4321);
    for (Shape s : kShapes) {
        SCOPED_TRACE(testing::Message() << s.rows << " x " << s.cols);
        GetParam().run(s, g);
    }
}

// The full names come out as
// Blas/ElementwiseKernels.MatchDoubleReferenceAndInPlaceCallsAtEveryShape/add_Vector, which is the
// form a test filter has to match.
INSTANTIATE_TEST_SUITE_P(Blas, ElementwiseKernels, ::testing::ValuesIn(kElementCases), caseName);
INSTANTIATE_TEST_SUITE_P(Blas, ReductionKernels, ::testing::ValuesIn(kReductionCases), caseName);

TEST(BlasElementwise, EmphasisFiltersGiveTheWorkedValues)
{
    Vector x(3), y(3);
    x.data()[0] = 1, x.data()[1] = 2, x.data()[2] = 3;
    // With 0.5 before the block: 1 - 0.9 * 0.5 = 0.55, 2 - 0.9 * 1 = 1.1 and 3 - 0.9 * 2 = 1.2.
    // The return value is the untouched last input, 3.
    EXPECT_EQ(BLAS::preEmphasis(0.9f, 0.5f, &x, &y), 3.0f);
    EXPECT_FLOAT_EQ(y.data()[0], 0.55f);
    EXPECT_FLOAT_EQ(y.data()[1], 1.1f);
    EXPECT_FLOAT_EQ(y.data()[2], 1.2f);
    // A unit impulse exposes the recursion: 1, then 0 + 0.9 * 1 = 0.9, then 0 + 0.9 * 0.9 = 0.81,
    // which is also the returned state.
    x.data()[0] = 1, x.data()[1] = 0, x.data()[2] = 0;
    EXPECT_FLOAT_EQ(BLAS::deEmphasis(0.9f, 0.0f, &x, &y), 0.81f);
    EXPECT_FLOAT_EQ(y.data()[1], 0.9f);
    EXPECT_FLOAT_EQ(y.data()[2], 0.81f);
}

TEST(BlasElementwise, FillWritesCountValuesOnly)
{
    float v[4] = {1, 2, 3, 4};
    BLAS::fill(v, 0, 9.0f);
    // A negative count has to act like zero; taken as an unsigned length it would run far past the
    // array.
    BLAS::fill(v, -1, 9.0f);
    EXPECT_EQ(v[0], 1.0f);
    BLAS::fill(v, 3, 9.0f);
    EXPECT_EQ(v[2], 9.0f);
    // The element just past the count shows that the fill stops in time.
    EXPECT_EQ(v[3], 4.0f);
}

TEST(BlasReductions, MaxKeepsFirstOfTiesAndReportsEmptyInput)
{
    // The most negative finite float is the value reported when nothing wins. An element must be
    // strictly greater than the best so far, so the second 7 does not displace index 1, and
    // neither NaN nor minus infinity is ever chosen, leaving index -1.
    const float lowest = -3.4028235e38f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        std::vector<float> values;
        int index;
        float value;
    } rows[] = {
        {{3, 7, 7, 1}, 1, 7},
        {{}, -1, lowest},
        {{nan, nan}, -1, lowest},
        {{-std::numeric_limits<float>::infinity()}, -1, lowest},
        {{nan, -2, 5}, 2, 5},
    };
    for (const Row& r : rows) {
        // Starting values that no row expects show that both outputs are written even for empty
        // input.
        int index = 99;
        float value = 0;
        BLAS::max(r.values.data(), int(r.values.size()), &index, &value);
        EXPECT_EQ(index, r.index);
        EXPECT_EQ(value, r.value);
    }
    float only = 0;
    const float v[] = {1, 4};
    // The index output is optional, and the maximum is still delivered without it.
    BLAS::max(v, 2, nullptr, &only);
    EXPECT_EQ(only, 4.0f);
}

TEST(BlasReductions, NormalisationSkipsVectorsAndColumnsBelowThreshold)
{
    ComplexVector v(2), u(2);
    // The norm of (3, 4i) is 5, giving 0.6 and 0.8i.
    v.data()[0] = Complex{3, 0};
    v.data()[1] = Complex{0, 4};
    BLAS::normalize(&v, &u);
    EXPECT_FLOAT_EQ(u.data()[0].re, 0.6f);
    EXPECT_FLOAT_EQ(u.data()[1].im, 0.8f);
    v.data()[0] = Complex{4e-7f, 0};
    v.data()[1] = Complex{0, 0};
    // The output is preset because a vector with norm 4e-7 must leave it untouched; a zeroed or
    // copied result would not read 7.
    u.data()[0] = Complex{7, 7};
    BLAS::normalize(&v, &u);
    EXPECT_EQ(u.data()[0].re, 7.0f);

    ComplexMatrix m(2, 2), out(2, 2);
    m.data()[0][0] = Complex{3, 0};
    m.data()[1][0] = Complex{0, 4};
    // The element below this one is not assigned, so the case relies on a new matrix starting at
    // zero to keep column 1 under the threshold.
    m.data()[0][1] = Complex{1e-7f, 0};
    out.fill(Complex{5, 5});
    // The decision is made per column: column 0 is normalised while column 1 keeps the preset 5 in
    // both rows.
    BLAS::normalizeColumns(&m, &out);
    EXPECT_FLOAT_EQ(out.data()[1][0].im, 0.8f);
    EXPECT_EQ(out.data()[0][1].re, 5.0f);
    EXPECT_EQ(out.data()[1][1].re, 5.0f);
}

TEST(BlasReductions, ColumnPowersWritesOnlyItsRange)
{
    Rng g(7);
    auto m = randomComplexMatrix(3, 8, g);
    Vector v(8);
    // A power cannot be negative, so -1 marks the columns that were not written. Offset 2 and
    // length 3 select columns 2, 3 and 4.
    v.fill(-1.0f);
    BLAS::columnPowers(m.get(), &v, 2, 3);
    for (int j = 0; j < 8; ++j) {
        if (j >= 2 && j < 5)
            EXPECT_GT(v.data()[j], 0.0f) << j;
        else
            EXPECT_EQ(v.data()[j], -1.0f) << j;
    }
}

TEST(BlasReductions, SumsAddInAscendingOrderInSinglePrecision)
{
    // 1e8 + 1 + 1 + ... stays 1e8 in float when added left to right.
    std::vector<float> v(9, 1.0f);
    // Floats near 1e8 are 8 apart, so adding 1 rounds back each time. A sum that first combined
    // the ones in separate lanes could give a different result.
    v[0] = 1e8f;
    EXPECT_EQ(BLAS::sum(v.data(), 9), 1e8f);
    // With the ones first they add up to 8 exactly, which is one full step at 1e8 and survives the
    // last addition.
    std::reverse(v.begin(), v.end());
    EXPECT_EQ(BLAS::sum(v.data(), 9), 1e8f + 8.0f);
}

TEST(BlasKernelDeathTest, ShapeMismatchesEndWithTheAssertionText)
{
    Vector a(3), b(4), c(3);
    // The pattern is a regular expression, hence the escaped parentheses. It quotes the asserted
    // expression itself, so renaming a kernel's parameters means changing these strings as well.
    EXPECT_DEATH(BLAS::add(&a, &b, &c), "a->size\\(\\) == b->size\\(\\) && a->size\\(\\) == c->size\\(\\).*BLAS");
    ComplexVector va(3), vb(4), vc(3);
    EXPECT_DEATH(BLAS::subtract(&va, &vb, &vc), "vc->size\\(\\) == vb->size\\(\\)");
    ComplexMatrix m(2, 3);
    // Two rows allow indices 0 and 1, so 2 is the first one rejected.
    EXPECT_DEATH(BLAS::rowPower(&m, 2), "i >= 0 && i < m->numRows\\(\\)");
    Vector v8(3);
    // Offset 1 plus length 3 reaches 4, one more than the 3 columns.
    EXPECT_DEATH(BLAS::columnPowers(&m, &v8, 1, 3), "len > 0 && offset \\+ len <= m->numColumns\\(\\)");
}

TEST(BlasReductions, WorkedValues)
{
    const float v[] = {1, 2, 3, 4};
    float mean = 0, var = 0;
    // The squared distances from 2.5 are 2.25, 0.25, 0.25 and 2.25; their sum 5 over 4 gives 1.25.
    // These values are exact in float, so plain equality holds.
    BLAS::meanVariance(v, 4, &mean, &var);
    EXPECT_EQ(mean, 2.5f);
    EXPECT_EQ(var, 1.25f);
    BLAS::meanVariance(v, 4, nullptr, nullptr);  // writes nothing, reads fine

    Vector vec(4);
    // Stored in reverse order, so the maximum 4 lies at index 0 and the vector overload has to
    // replace the initial -1.
    for (int i = 0; i < 4; ++i)
        vec.data()[i] = v[3 - i];
    int at = -1;
    float best = 0;
    BLAS::max(&vec, &at, &best);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(best, 4.0f);
    EXPECT_EQ(BLAS::sum(&vec), 10.0f);

    // ln(|0|^2 + 1) = 0; a column dotted with itself gives its power squared.
    ComplexMatrix m(2, 2);
    // Column 1 has power (1 + 4) + 1 = 6, so its dot product with itself, squared, is 36. Column 0
    // is left at its initial zeros.
    m.data()[0][1] = Complex{1, 2};
    m.data()[1][1] = Complex{0, -1};
    Matrix la(2, 2);
    BLAS::logAbs2(1.0f, &m, &la);
    EXPECT_EQ(la.data()[0][0], 0.0f);
    Vector ysq(2);
    BLAS::dotColumnsAbs2(&m, &m, &ysq);
    EXPECT_EQ(ysq.data()[1], 36.0f);
    EXPECT_EQ(ysq.data()[0], 0.0f);

    // Zero column scales clear every element.
    Vector zeros(2);
    BLAS::scaleColumns(&zeros, &m, &m);
    EXPECT_EQ(BLAS::power(&m), 0.0f);
}
