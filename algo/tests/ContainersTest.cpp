/*
 * Pins down how the real and complex vectors, matrices and the three-dimensional tensor behave:
 * layout, assertions, raw stream format, views and history shifts. A container either owns a
 * zero-filled block, padded to groups of four elements, or is a view into storage held elsewhere.
 * The tests look beneath the accessors through data(), comparing pointers and reading the padding.
 * Matrix and tensor history moves by row or fiber pointers, so a view stays with its storage while
 * the index of that storage changes. The assertion tests pass tables of failing calls to
 * expectAssertions, which checks the message of each.
 */
#include "vexal/blas/Complex.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace vexal;

namespace {

// Unlike ==, this tells 0.0 from -0.0 and accepts a NaN with the same bits.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameBits(Complex a, Complex b)
{
    return sameBits(a.re, b.re) && sameBits(a.im, b.im);
}

// Puts a backslash before characters that are special in regular expressions, so an assertion's
// source text matches literally: size() becomes size\(\). Unescaped, the parentheses would form an
// empty group and the text would not match.
std::string regexEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::strchr(".[](){}*+?|^$\\", c))
            out += '\\';
        out += c;
    }
    return out;
}

// One call that must abort. The label what is printed on failure, run performs the call, expr is
// the asserted condition as the message prints it, and file is the source name expected in the
// message.
struct DeathCase {
    const char* what;
    std::function<void()> run;
    const char* expr;
    const char* file;
};

void expectAssertions(const std::vector<DeathCase>& cases)
{
    // The pattern leaves the directory and the line number open, so code may move within a source
    // file. The condition's text is matched exactly, so rewording an assertion means updating its
    // table entry.
    for (const DeathCase& c : cases) {
        const std::string pattern = "Assertion failed: " + regexEscape(c.expr) + ", file [^\n]*"
            + regexEscape(c.file) + ", line [0-9]+";
        // The statement runs in a child process, so the abort does not end this loop and the
        // remaining cases are still tried.
        EXPECT_DEATH(c.run(), pattern) << c.what;
    }
}

// Row r of an n-column test matrix: element j = (10 r + j, -r).
void fillRowPattern(ComplexVector* v, float seed)
{
    // Element j becomes (seed + j, -seed): seed 3 gives (3, -3), (4, -3) and so on. Column 0 thus
    // carries the seed itself, which rowSeeds reads back.
    for (int j = 0; j < v->size(); ++j)
        v->set(j, seed + j, -seed);
}

std::vector<float> rowSeeds(const ComplexMatrix& m)
{
    // Reduces each row to the real part of its first element, which is enough to tell which pushed
    // row sits where.
    std::vector<float> seeds;
    for (int i = 0; i < m.numRows(); ++i)
        seeds.push_back(m.get(i, 0).re);
    return seeds;
}

}  // namespace

TEST(ComplexScalar, ArithmeticTable)
{
    // The operands and all results below are exactly representable in float, so the comparison
    // needs no tolerance.
    const Complex a{1, 2}, b{3, 4}, c{-1, 0.5f};
    struct Case {
        const char* what;
        Complex got;
        Complex expected;
    };
    // The product is (3 - 8) + (4 + 6)i = -5 + 10i. Conjugating a or b gives 11 - 2i or 11 + 2i,
    // which differ just in the sign of the imaginary part, so the pair catches a conjugate on the
    // wrong operand. The last case multiplies -5 + 10i by -1 + 0.5i: the real parts 5 and -5
    // cancel, and -2.5 - 10 leaves -12.5.
    const Case cases[] = {
        {"add", complexAdd(a, b), {4, 6}},
        {"subtract", complexSubtract(a, b), {-2, -2}},
        {"multiply", complexMultiply(a, b), {-5, 10}},
        {"conj(a) b", complexConjMultiply(a, b), {11, -2}},
        {"a conj(b)", complexMultiplyConj(a, b), {11, 2}},
        {"(a b) c", complexMultiply3(a, b, c), {0, -12.5f}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.got.re, k.expected.re) << k.what;
        EXPECT_EQ(k.got.im, k.expected.im) << k.what;
    }
    // The squared magnitude, with no root taken: 9 + 16 = 25.
    EXPECT_EQ(complexAbs2(Complex{3, 4}), 25.0f);
}

TEST(ContainerLayout, BlocksAreZeroFilledGroupsOfFour)
{
    // Reading the tail of each group is within the block only when it was sized up to whole groups.
    struct VectorCase {
        // The requested element count; block below is that count rounded up to a multiple of four.
        int size;
        int block;
    };
    // 5 rounds up to 8 and 1 to 4, while 4 is already a whole group and gets no additional one.
    for (VectorCase c : {VectorCase{5, 8}, VectorCase{4, 4}, VectorCase{1, 4}}) {
        Vector v(c.size);
        EXPECT_EQ(v.size(), c.size);
        for (int i = 0; i < c.block; ++i)
            EXPECT_EQ(v.data()[i], 0.0f) << "Vector(" << c.size << ") element " << i;
    }

    // Three elements occupy one group of four, so index 3 is padding and must be zero as well.
    ComplexVector cv(3);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(sameBits(cv.data()[i], Complex{0, 0}));

    // Three columns give a row stride of 4. The rows lie one after the other in a single block, so
    // 2 * 4 = 8 floats can be read from the first row's pointer.
    Matrix m(2, 3);
    EXPECT_EQ(m.data()[1] - m.data()[0], 4);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m.data()[0][i], 0.0f);

    // Five columns round up to 8, which makes 2 * 8 = 16 elements in the block.
    ComplexMatrix cm(2, 5);
    EXPECT_EQ(cm.data()[1] - cm.data()[0], 8);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(sameBits(cm.data()[0][i], Complex{0, 0}));

    // A depth of 5 takes 8 elements per fiber. Fiber (1, 2) is number 1 * 3 + 2 = 5 in the block,
    // hence the distance 5 * 8 = 40.
    ComplexTensor3 t(2, 3, 5);
    EXPECT_EQ(t.data()[1][2] - t.data()[0][0], 40);
    for (int i = 0; i < 2 * 3 * 8; ++i)
        EXPECT_TRUE(sameBits(t.data()[0][0][i], Complex{0, 0}));
    // fibers start whole groups of four apart (32 bytes for Complex)
    EXPECT_EQ(reinterpret_cast<const char*>(t.data()[0][1]) - reinterpret_cast<const char*>(t.data()[0][0]), 2 * 32);
}

TEST(ContainerAssertions, VectorAndMatrix)
{
    // Indexes are tried just outside the valid range of 0 to size - 1. Passing true to a
    // constructor makes a view, which is held to the same size rule as an owning vector. In
    // "viewRow index first" both the row and the vector's size are wrong, so the expected text
    // fixes which check comes first. The entry after it uses a valid row: a vector of 4 is refused
    // although the padded row is 4 floats long, because the column count of 3 is what matters.
    expectAssertions({
        {"Vector(0)", [] { Vector v(0); }, "size > 0", "Vector.cpp"},
        {"Vector(-1)", [] { Vector v(-1); }, "size > 0", "Vector.cpp"},
        {"view Vector(0)", [] { Vector v(0, true); }, "size > 0", "Vector.cpp"},
        {"get(-1)", [] { Vector v(3); v.get(-1); }, "idx >= 0 && idx < pp->size", "Vector.cpp"},
        {"get(size)", [] { Vector v(3); v.get(3); }, "idx >= 0 && idx < pp->size", "Vector.cpp"},
        {"set(size)", [] { Vector v(3); v.set(3, 1); }, "idx >= 0 && idx < pp->size", "Vector.cpp"},
        {"vector checkSameSize",
         [] { Vector a(3), b(4); a.checkSameSize(&b); }, "size() == another->size()", "Vector.cpp"},
        {"Matrix(0, 5)", [] { Matrix m(0, 5); }, "numrows > 0 && numcols > 0", "Matrix.cpp"},
        {"Matrix(3, 0)", [] { Matrix m(3, 0); }, "numrows > 0 && numcols > 0", "Matrix.cpp"},
        {"matrix get", [] { Matrix m(2, 3); m.get(0, 3); },
         "i >= 0 && i < pp->numrows && j >= 0 && j < pp->numcols", "Matrix.cpp"},
        {"matrix set", [] { Matrix m(2, 3); m.set(-1, 0, 1); },
         "i >= 0 && i < pp->numrows && j >= 0 && j < pp->numcols", "Matrix.cpp"},
        {"viewRow index first", [] { Matrix m(2, 3); Vector v(4, true); m.viewRow(2, &v); },
         "i >= 0 && i < pp->numrows", "Matrix.cpp"},
        {"viewRow size", [] { Matrix m(2, 3); Vector v(4, true); m.viewRow(1, &v); },
         "row->size() == pp->numcols", "Matrix.cpp"},
        {"matrix checkSameSize", [] { Matrix a(2, 3), b(3, 2); a.checkSameSize(&b); },
         "numRows() == another->numRows() && numColumns() == another->numColumns()", "Matrix.cpp"},
    });
}

TEST(ContainerAssertions, ComplexVectorAndMatrix)
{
    // Block operations check start plus extent: viewRows(1) with 4 rows would need 1 + 4 = 5 of 4
    // rows, and getSubMatrix(1, 3) with 2 columns would need 3 + 2 = 5 of 4. The call
    // getSubMatrix(3, 0) breaks both the corner rule and the row extent, so it also fixes that the
    // corner is tested first.
    expectAssertions({
        {"ComplexVector(0)", [] { ComplexVector v(0); }, "size > 0", "ComplexVector.cpp"},
        {"cv get(size)", [] { ComplexVector v(3); v.get(3); }, "idx >= 0 && idx < pp->size", "ComplexVector.cpp"},
        {"cv set(-1)", [] { ComplexVector v(3); v.set(-1, 1, 1); }, "idx >= 0 && idx < pp->size",
         "ComplexVector.cpp"},
        {"cv abs2(size)", [] { ComplexVector v(3); v.abs2(3); }, "i >= 0 && i < pp->size", "ComplexVector.cpp"},
        {"cv abs(size)", [] { ComplexVector v(3); v.abs(3); }, "i >= 0 && i < pp->size", "ComplexVector.cpp"},
        {"cv copy", [] { ComplexVector a(3), b(2); a.copy(&b); }, "size() == another->size()",
         "ComplexVector.cpp"},
        {"cv checkSameSize", [] { ComplexVector a(3), b(2); a.checkSameSize(&b); }, "size() == another->size()",
         "ComplexVector.cpp"},
        {"ComplexMatrix(0, 1)", [] { ComplexMatrix m(0, 1, true); }, "numrows > 0 && numcols > 0",
         "ComplexMatrix.cpp"},
        {"cm get", [] { ComplexMatrix m(2, 3); m.get(2, 0); },
         "i >= 0 && i < pp->numrows && j >= 0 && j < pp->numcols", "ComplexMatrix.cpp"},
        {"cm abs", [] { ComplexMatrix m(2, 3); m.abs(0, 3); },
         "i >= 0 && i < pp->numrows && j >= 0 && j < pp->numcols", "ComplexMatrix.cpp"},
        {"cm viewRow size", [] { ComplexMatrix m(2, 3); ComplexVector v(2, true); m.viewRow(0, &v); },
         "row->size() == pp->numcols", "ComplexMatrix.cpp"},
        {"viewRows too many rows", [] { ComplexMatrix m(4, 3); ComplexMatrix s(4, 3, true); m.viewRows(1, &s); },
         "i >= 0 && i + subm->numRows() <= numRows()", "ComplexMatrix.cpp"},
        {"viewRows columns", [] { ComplexMatrix m(4, 3); ComplexMatrix s(2, 2, true); m.viewRows(1, &s); },
         "numColumns() == subm->numColumns()", "ComplexMatrix.cpp"},
        {"getRow size", [] { ComplexMatrix m(2, 3); ComplexVector v(2); m.getRow(0, &v); },
         "v->size() == pp->numcols", "ComplexMatrix.cpp"},
        {"setRow index", [] { ComplexMatrix m(2, 3); ComplexVector v(3); m.setRow(2, &v); },
         "i >= 0 && i < pp->numrows", "ComplexMatrix.cpp"},
        {"pushRowFront size", [] { ComplexMatrix m(2, 3); ComplexVector v(2); m.pushRowFront(&v); },
         "v->size() == pp->numcols", "ComplexMatrix.cpp"},
        {"pushRowBack size", [] { ComplexMatrix m(2, 3); ComplexVector v(4); m.pushRowBack(&v); },
         "v->size() == pp->numcols", "ComplexMatrix.cpp"},
        {"pushRowsFront columns", [] { ComplexMatrix m(2, 3), n(1, 4); m.pushRowsFront(&n); },
         "m->numColumns() == pp->numcols", "ComplexMatrix.cpp"},
        {"getColumn index", [] { ComplexMatrix m(2, 3); ComplexVector v(2); m.getColumn(3, &v); },
         "cidx >= 0 && cidx < numColumns()", "ComplexMatrix.cpp"},
        {"setColumn size", [] { ComplexMatrix m(2, 3); ComplexVector v(3); m.setColumn(0, &v); },
         "c->size() == numRows()", "ComplexMatrix.cpp"},
        {"fillColumn", [] { ComplexMatrix m(2, 3); m.fillColumn(-1, Complex{1, 1}); },
         "j >= 0 && j < pp->numcols", "ComplexMatrix.cpp"},
        {"cm copy", [] { ComplexMatrix a(2, 3), b(3, 2); a.copy(&b); },
         "numRows() == another->numRows() && numColumns() == another->numColumns()", "ComplexMatrix.cpp"},
        {"copyColumn shape", [] { ComplexMatrix a(2, 3), b(2, 4); a.copyColumn(0, &b); },
         "another->numRows() == pp->numrows && another->numColumns() == pp->numcols", "ComplexMatrix.cpp"},
        {"getSubMatrix corner", [] { ComplexMatrix a(3, 4), s(1, 1); a.getSubMatrix(3, 0, &s); },
         "i0 >= 0 && i0 < numRows() && j0 >= 0 && j0 < numColumns()", "ComplexMatrix.cpp"},
        {"getSubMatrix rows", [] { ComplexMatrix a(3, 4), s(2, 2); a.getSubMatrix(2, 0, &s); },
         "i0 + subm->numRows() <= numRows()", "ComplexMatrix.cpp"},
        {"getSubMatrix j0 = 3", [] { ComplexMatrix a(3, 4), s(2, 2); a.getSubMatrix(1, 3, &s); },
         "j0 + subm->numColumns() <= numColumns()", "ComplexMatrix.cpp"},
        {"setSubMatrix columns", [] { ComplexMatrix a(3, 4), s(2, 2); a.setSubMatrix(0, 3, &s); },
         "j0 + subm->numColumns() <= numColumns()", "ComplexMatrix.cpp"},
        {"cm checkSameSize", [] { ComplexMatrix a(2, 3), b(2, 4); a.checkSameSize(&b); },
         "numRows() == another->numRows() && numColumns() == another->numColumns()", "ComplexMatrix.cpp"},
    });
}

TEST(ContainerAssertions, ComplexTensor3)
{
    // Several entries break more than one rule to fix the order of the checks. For get(2, 3, 4)
    // all three indexes are one past the end and i must be reported; get(1, 3, 4) repairs i, so j
    // comes next. In the same way copyDepth(9) reports the row mismatch before the bad depth
    // index. Here get, set and setReal name the single index that failed, while abs and abs2
    // assert all three in one condition.
    expectAssertions({
        {"(2, 0, 5)", [] { ComplexTensor3 t(2, 0, 5); }, "numcols > 0", "ComplexTensor3.cpp"},
        {"(0, 0, 0) first", [] { ComplexTensor3 t(0, 0, 0); }, "numrows > 0", "ComplexTensor3.cpp"},
        {"depth 0", [] { ComplexTensor3 t(1, 1, 0, true); }, "depth > 0", "ComplexTensor3.cpp"},
        {"get i", [] { ComplexTensor3 t(2, 3, 4); t.get(2, 3, 4); }, "i >= 0 && i < pp->numrows",
         "ComplexTensor3.cpp"},
        {"get j", [] { ComplexTensor3 t(2, 3, 4); t.get(1, 3, 4); }, "j >= 0 && j < pp->numcols",
         "ComplexTensor3.cpp"},
        {"set k", [] { ComplexTensor3 t(2, 3, 4); t.set(1, 2, 4, 1, 1); }, "k >= 0 && k < pp->depth",
         "ComplexTensor3.cpp"},
        {"setReal k", [] { ComplexTensor3 t(2, 3, 4); t.setReal(0, 0, -1, 1); }, "k >= 0 && k < pp->depth",
         "ComplexTensor3.cpp"},
        {"abs2", [] { ComplexTensor3 t(2, 3, 4); t.abs2(0, 0, 4); },
         "i >= 0 && i < pp->numrows && j >= 0 && j < pp->numcols && k >= 0 && k < pp->depth",
         "ComplexTensor3.cpp"},
        {"abs", [] { ComplexTensor3 t(2, 3, 4); t.abs(2, 0, 0); },
         "i >= 0 && i < pp->numrows && j >= 0 && j < pp->numcols && k >= 0 && k < pp->depth",
         "ComplexTensor3.cpp"},
        {"setRowFiber size", [] { ComplexTensor3 t(2, 3, 4); ComplexVector v(2); t.setRowFiber(0, 0, &v); },
         "fiber->size() == pp->numcols", "ComplexTensor3.cpp"},
        {"getColumnFiber size", [] { ComplexTensor3 t(2, 3, 4); ComplexVector v(3); t.getColumnFiber(0, 0, &v); },
         "fiber->size() == pp->numrows", "ComplexTensor3.cpp"},
        {"viewFiber size", [] { ComplexTensor3 t(2, 3, 4); ComplexVector v(3, true); t.viewFiber(0, 0, &v); },
         "fiber->size() == pp->depth", "ComplexTensor3.cpp"},
        {"getFiber j", [] { ComplexTensor3 t(2, 3, 4); ComplexVector v(3); t.getFiber(0, 3, &v); },
         "j >= 0 && j < pp->numcols", "ComplexTensor3.cpp"},
        {"getRowSlice shape", [] { ComplexTensor3 t(2, 3, 4); ComplexMatrix m(2, 4); t.getRowSlice(0, &m); },
         "slice->numRows() == pp->numcols && slice->numColumns() == pp->depth", "ComplexTensor3.cpp"},
        {"viewRowSlice index", [] { ComplexTensor3 t(2, 3, 4); ComplexMatrix m(3, 4, true); t.viewRowSlice(2, &m); },
         "i >= 0 && i < pp->numrows", "ComplexTensor3.cpp"},
        {"setColumnSlice shape", [] { ComplexTensor3 t(2, 3, 4); ComplexMatrix m(3, 4); t.setColumnSlice(0, &m); },
         "slice->numRows() == pp->numrows && slice->numColumns() == pp->depth", "ComplexTensor3.cpp"},
        {"viewColumnSlice index", [] { ComplexTensor3 t(2, 3, 4); ComplexMatrix m(2, 4, true);
             // The slice has the right shape, 2 rows by depth 4, so what fails is the column index
             // 3, outside 0 to 2.
             t.viewColumnSlice(3, &m); },
         "j >= 0 && j < pp->numcols", "ComplexTensor3.cpp"},
        {"viewRows columns", [] { ComplexTensor3 t(3, 3, 4); ComplexTensor3 s(2, 2, 4, true); t.viewRows(1, &s); },
         "sub->numColumns() == numColumns() && sub->depth() == depth()", "ComplexTensor3.cpp"},
        {"viewRows range", [] { ComplexTensor3 t(3, 3, 4); ComplexTensor3 s(2, 3, 4, true); t.viewRows(2, &s); },
         "i >= 0 && i + sub->numRows() <= numRows()", "ComplexTensor3.cpp"},
        {"copyDepth rows first", [] { ComplexTensor3 t(2, 3, 4), o(1, 3, 4); t.copyDepth(9, &o); },
         "another->numRows() == pp->numrows", "ComplexTensor3.cpp"},
        {"copyDepth depth", [] { ComplexTensor3 t(2, 3, 4), o(2, 3, 5); t.copyDepth(0, &o); },
         "another->depth() == pp->depth", "ComplexTensor3.cpp"},
        {"copyDepth k", [] { ComplexTensor3 t(2, 3, 4), o(2, 3, 4); t.copyDepth(4, &o); },
         "k >= 0 && k < pp->depth", "ComplexTensor3.cpp"},
        {"trace k", [] { ComplexTensor3 t(2, 3, 4); t.trace(4); }, "k >= 0 && k < pp->depth", "ComplexTensor3.cpp"},
        {"trace vector", [] { ComplexTensor3 t(2, 3, 4); Vector v(3); t.trace(&v); }, "trace->size() == pp->depth",
         "ComplexTensor3.cpp"},
        {"pushRowSliceFront shape", [] { ComplexTensor3 t(2, 3, 4); ComplexMatrix m(3, 3);
             // A row slice is columns by depth, here 3 by 4, so this 3 by 3 matrix is wrong in its
             // depth.
             t.pushRowSliceFront(&m); },
         "slice->numRows() == pp->numcols && slice->numColumns() == pp->depth", "ComplexTensor3.cpp"},
        {"t checkSameSize", [] { ComplexTensor3 a(2, 3, 4), b(2, 3, 5); a.checkSameSize(&b); },
         "numRows() == another->numRows() && numColumns() == another->numColumns() && depth() == another->depth()",
         "ComplexTensor3.cpp"},
    });
}

TEST(VectorOps, ShiftLeftIsADelayLine)
{
    // Each shift drops element 0, moves the others one place down and puts the new value at the
    // end: {1, 2, 3} becomes {2, 3, 4}.
    Vector v(3);
    for (int i = 0; i < 3; ++i)
        v.set(i, static_cast<float>(i + 1));
    v.shiftLeft(4);
    EXPECT_EQ(std::vector<float>(v.data(), v.data() + 3), (std::vector<float>{2, 3, 4}));

    // With one element nothing is left to move, so the shift simply replaces it.
    Vector one(1);
    one.set(0, 7);
    one.shiftLeft(9);
    EXPECT_EQ(one.get(0), 9.0f);
}

TEST(VectorOps, WriteAndReadAreRawFloatsAndReadStopsAtTheEnd)
{
    Vector v(5);
    // Negative zero and very small and large magnitudes would reveal a detour through text or a
    // comparison by value.
    const float values[] = {1.5f, -0.0f, 3.25e-20f, -7.0f, 1e30f};
    for (int i = 0; i < 5; ++i)
        v.set(i, values[i]);
    std::stringstream stream;
    v.write(stream);
    const std::string bytes = stream.str();
    // Five floats of four bytes; neither a size header nor the three padding elements are written.
    ASSERT_EQ(bytes.size(), 20u);
    EXPECT_EQ(std::memcmp(bytes.data(), values, 20), 0);

    // The stream holds no length, so the reader must already have the right size.
    Vector back(5);
    back.read(stream);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(sameBits(back.get(i), values[i])) << i;

    // 2 whole elements and half of a third: the rest keep their values
    std::istringstream shortStream(bytes.substr(0, 10));
    Vector partial(5);
    // A marker value, so elements that read leaves alone can be recognised afterwards.
    partial.fill(8.0f);
    partial.read(shortStream);
    EXPECT_EQ(partial.get(0), 1.5f);
    EXPECT_TRUE(sameBits(partial.get(1), -0.0f));
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(partial.get(i), 8.0f) << i;
}

TEST(VectorOps, ViewsShareStorageAndNeverFreeIt)
{
    std::vector<float> storage = {0, 1, 2, 3};
    {
        Vector view(4, true);
        // A new view has no storage, so setData has to come before any element access.
        EXPECT_EQ(view.data(), nullptr);
        view.setData(storage.data());
        view.set(2, 42.0f);
        EXPECT_EQ(storage[2], 42.0f);
        // Checks the other direction: a change in the storage shows through the view.
        storage[3] = -1.0f;
        EXPECT_EQ(view.get(3), -1.0f);
    }
    // The inner scope has destroyed the view by now, and the storage it pointed at must still be
    // usable.
    EXPECT_EQ(storage[2], 42.0f);

    // an allocating vector turned into a view gives up its block (the sanitizer sees a leak otherwise)
    auto owning = std::make_unique<Vector>(4);
    owning->fill(5.0f);
    owning->setData(storage.data());
    // The value comes from storage[0], not from the 5 that filled the block given up by setData.
    EXPECT_EQ(owning->get(0), 0.0f);
    // Destroying the former owner must leave the vector's memory alone, since it has become a
    // view.
    owning.reset();
    EXPECT_EQ(storage[1], 1.0f);
}

TEST(MatrixOps, InterleavedRoundTripAndRowViews)
{
    Matrix m(2, 3);
    const float src[] = {10, 20, 11, 21, 12, 22};  // a0 b0 a1 b1 a2 b2
    // The rows act as interleaved channels: source element 2 * c + r goes to row r, column c, so
    // 21 at index 3 lands in (1, 1).
    m.fromInterleaved(src);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(m.get(0, c), 10.0f + c);
        EXPECT_EQ(m.get(1, c), 20.0f + c);
    }
    // Six packed values come back, so the padding at the end of each row must be skipped.
    float dst[6] = {};
    m.toInterleaved(dst);
    EXPECT_EQ(std::memcmp(src, dst, sizeof dst), 0);

    Vector row(3);  // allocating: viewRow frees its block
    m.viewRow(1, &row);
    row.set(0, -5.0f);
    EXPECT_EQ(m.get(1, 0), -5.0f);
    // Equal pointers show that the row is a view and not a copy whose values happen to match.
    EXPECT_EQ(row.data(), m.data()[1]);

    // Filling the matrix must show through the existing row view, but it may not touch the fourth
    // float of a row, which is padding.
    m.fill(0.5f);
    EXPECT_EQ(row.get(2), 0.5f);
    EXPECT_EQ(m.data()[0][3], 0.0f) << "fill reached the group tail";
}

TEST(MatrixOps, WriteIsRowAfterRowWithoutTails)
{
    Matrix m(2, 3);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            m.set(i, j, static_cast<float>(i * 10 + j));
    std::stringstream stream;
    m.write(stream);
    const std::string bytes = stream.str();
    // Six floats make 24 bytes, although the block in memory holds eight with padding.
    ASSERT_EQ(bytes.size(), 24u);
    float got[6];
    std::memcpy(got, bytes.data(), 24);
    EXPECT_EQ(std::vector<float>(got, got + 6), (std::vector<float>{0, 1, 2, 10, 11, 12}));

    Matrix back(2, 3);
    back.fill(-1.0f);
    // 16 bytes are four floats: the whole first row and then (1, 0). The other two elements must
    // keep the -1 set beforehand.
    std::istringstream shortStream(bytes.substr(0, 16));
    back.read(shortStream);
    EXPECT_EQ(back.get(1, 0), 10.0f);
    EXPECT_EQ(back.get(1, 1), -1.0f);
    EXPECT_EQ(back.get(1, 2), -1.0f);
}

TEST(ComplexVectorOps, ConjugateAbsAndCopy)
{
    ComplexVector v(3);
    v.set(0, 1, 0);
    v.set(1, Complex{3, -4});
    v.set(2, -2.5f, 1e-30f);
    // Keeps a copy of the values before any change, as the reference for the two bitwise checks
    // below.
    std::vector<Complex> before(v.data(), v.data() + 3);

    // Conjugation has to flip the sign bit even of a zero, so (1, 0) becomes (1, -0.0). Comparing
    // with == would miss this, as the two zeros are equal.
    v.conjugate();
    EXPECT_TRUE(sameBits(v.get(0), Complex{1, -0.0f}));
    EXPECT_TRUE(std::signbit(v.get(0).im));
    // A second conjugation must restore the exact bits, including those of the tiny 1e-30 part.
    v.conjugate();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sameBits(v.get(i), before[i])) << i;

    // Element 1 is (3, -4) again: 9 + 16 = 25, and the root is 5.
    EXPECT_EQ(v.abs2(1), 25.0f);
    EXPECT_EQ(v.abs(1), 5.0f);

    // Copying a vector onto itself is allowed and must leave it unchanged.
    v.copy(&v);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sameBits(v.get(i), before[i])) << i;

    ComplexVector w(3);
    w.copy(&v);
    EXPECT_TRUE(sameBits(w.get(2), before[2]));
    w.fill(7, 8);
    EXPECT_TRUE(sameBits(w.get(1), Complex{7, 8}));
    // Index 3 is the padding of a three-element vector, which fill has to leave at zero.
    EXPECT_TRUE(sameBits(w.data()[3], Complex{0, 0})) << "fill reached the group tail";
}

TEST(ComplexVectorOps, RowViewWritesThroughAndLeavesTheMatrixOnDelete)
{
    ComplexMatrix m(3, 2);
    {
        // The view must be declared with the column count of the matrix, because viewRow asserts
        // that the sizes match.
        ComplexVector view(2, true);
        m.viewRow(2, &view);
        view.set(0, 1, 1);
        EXPECT_TRUE(sameBits(m.get(2, 0), Complex{1, 1}));
        m.viewRow(0, &view);  // re-pointed
        view.set(1, 2, 2);
        EXPECT_TRUE(sameBits(m.get(0, 1), Complex{2, 2}));
    }
    // The view is gone here; the values written through it stay in the matrix.
    EXPECT_TRUE(sameBits(m.get(2, 0), Complex{1, 1}));
}

TEST(ComplexMatrixHistory, PushesRotateRowsInBothDirections)
{
    struct Case {
        bool front;
        std::vector<float> afterThree;
        std::vector<float> afterNull;
    };
    // seeds a = 1, b = 2, c = 3; a zero row reads 0
    const Case cases[] = {
        {true, {3, 2, 1}, {0, 3, 2}},
        {false, {1, 2, 3}, {2, 3, 0}},
    };
    // Both directions run through the same steps, with the expected rows taken from the table.
    // Five columns take two groups of four, so checking column 4 also covers an element in the
    // second group.
    for (const Case& c : cases) {
        ComplexMatrix h(3, 5);
        ComplexVector v(5);
        // The one vector v is refilled for each push while earlier rows keep their values, so a
        // push has to copy the elements and not hold on to the vector's storage.
        for (float seed : {1.0f, 2.0f, 3.0f}) {
            fillRowPattern(&v, seed);
            c.front ? h.pushRowFront(&v) : h.pushRowBack(&v);
        }
        // Pushing 1, 2, 3 at the front leaves the newest on top, {3, 2, 1}; pushing at the back
        // keeps the order of arrival.
        EXPECT_EQ(rowSeeds(h), c.afterThree) << (c.front ? "front" : "back");
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(sameBits(h.get(i, 4), Complex{c.afterThree[i] + 4, -c.afterThree[i]}));

        // The pointers must be saved before the push, which reorders them.
        Complex* const oldFirst = h.data()[0];
        Complex* const oldLast = h.data()[2];
        // A null argument pushes a row of zeros. The dropped row's storage is reused, so it has to
        // be cleared and may not show its old values.
        c.front ? h.pushRowFront(nullptr) : h.pushRowBack(nullptr);
        EXPECT_EQ(rowSeeds(h), c.afterNull) << (c.front ? "front" : "back");
        // storage moves by pointer: the dropped row's storage holds the new one
        EXPECT_EQ(h.data()[c.front ? 0 : 2], c.front ? oldLast : oldFirst);
        // The new row is first after a front push and last after a back push.
        const int zeroRow = c.front ? 0 : 2;
        for (int j = 0; j < 5; ++j)
            EXPECT_TRUE(sameBits(h.get(zeroRow, j), Complex{0, 0}));
    }
}

TEST(ComplexMatrixHistory, PushRowsFrontAndOneRowMatrix)
{
    ComplexMatrix h(3, 2);
    ComplexVector v(2);
    for (float seed : {1.0f, 2.0f, 3.0f}) {  // rows [a, b, c]
        fillRowPattern(&v, seed);
        h.pushRowBack(&v);
    }
    ComplexMatrix m(2, 2);  // [x, y]
    m.fill(Complex{7, -7});
    m.set(1, 0, 8, -8);
    m.set(1, 1, 9, -8);
    // Both rows go in front in their own order and the last two are dropped: [a, b, c] becomes [x,
    // y, a]. Inserting them one by one from the top would give [y, x, a] instead.
    h.pushRowsFront(&m);
    EXPECT_EQ(rowSeeds(h), (std::vector<float>{7, 8, 1}));
    EXPECT_TRUE(sameBits(h.get(1, 1), Complex{9, -8}));

    // With a single row the push has nothing to rotate and simply replaces the contents.
    ComplexMatrix single(1, 2);
    single.set(0, 0, 5, 5);
    fillRowPattern(&v, 4);
    single.pushRowFront(&v);
    EXPECT_EQ(rowSeeds(single), (std::vector<float>{4}));
}

TEST(ComplexMatrixViews, ViewsKeepAddressesAcrossRotation)
{
    ComplexMatrix block(4, 3);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            block.set(i, j, static_cast<float>(10 * i + j), 0);

    // As with vectors, a view matrix has null row pointers until it is pointed at something.
    ComplexMatrix sub(3, 3, true);
    EXPECT_EQ(sub.data()[0], nullptr);
    block.viewRows(1, &sub);
    EXPECT_EQ(sub.data()[0], block.data()[1]);
    // Row 2 of the view is row 1 + 2 = 3 of the block.
    sub.set(2, 2, -1, -1);
    EXPECT_TRUE(sameBits(block.get(3, 2), Complex{-1, -1}));

    // an allocating matrix can be turned into a view too (its block is freed)
    ComplexMatrix owning(2, 3);
    block.viewRows(2, &owning);
    // Row 0 of the view is row 2 of the block, so column 1 reads 10 * 2 + 1 = 21.
    EXPECT_EQ(owning.get(0, 1).re, 21.0f);

    ComplexVector row(3, true);
    block.viewRow(0, &row);
    block.pushRowFront(nullptr);  // old row 0 is now row 1
    EXPECT_EQ(row.get(1).re, 1.0f);
    EXPECT_EQ(row.data(), block.data()[1]);
    // The view began at row 1 of the block, whose storage is now at index 2. It still reads 10
    // there, so it holds row pointers of its own and does not look them up in the block.
    EXPECT_EQ(sub.get(0, 0).re, 10.0f) << "a view reads the rows it was pointed at";
}

TEST(ComplexMatrixOps, ColumnsSubMatricesAndCopies)
{
    // The real part 10 * i + j encodes the position, so a wrong row or column shows directly in
    // the value.
    ComplexMatrix a(3, 4);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            a.set(i, j, static_cast<float>(10 * i + j), static_cast<float>(-j));

    ComplexMatrix s(2, 2);
    // Starting at (1, 2), the 2 by 2 block reads 12 and 13 from row 1, then 22 and 23 from row 2.
    a.getSubMatrix(1, 2, &s);
    EXPECT_EQ(s.get(0, 0).re, 12.0f);
    EXPECT_EQ(s.get(0, 1).re, 13.0f);
    EXPECT_EQ(s.get(1, 0).re, 22.0f);
    EXPECT_EQ(s.get(1, 1).re, 23.0f);

    s.fill(Complex{-9, 9});
    // Overwrites rows 0 to 1 and columns 1 to 2. The two checks after the first look just outside
    // that area, at (1, 3) and (2, 1), where the old values must remain.
    a.setSubMatrix(0, 1, &s);
    EXPECT_TRUE(sameBits(a.get(1, 2), Complex{-9, 9}));
    EXPECT_EQ(a.get(1, 3).re, 13.0f);
    EXPECT_EQ(a.get(2, 1).re, 21.0f);

    ComplexVector col(3);
    a.getColumn(3, &col);
    EXPECT_EQ(col.get(2).re, 23.0f);
    col.fill(1, 2);
    a.setColumn(0, &col);
    EXPECT_TRUE(sameBits(a.get(2, 0), Complex{1, 2}));
    a.fillColumn(3, 4, 4);
    EXPECT_TRUE(sameBits(a.get(1, 3), Complex{4, 4}));

    ComplexVector r(4);
    // Reads back row 2 after the column was filled, so its last element is (4, 4).
    a.getRow(2, &r);
    EXPECT_TRUE(sameBits(r.get(3), Complex{4, 4}));

    ComplexMatrix b(3, 4);
    // Copies one column at the same index; column 0 of b stays at its initial zero.
    b.copyColumn(1, &a);
    EXPECT_TRUE(sameBits(b.get(1, 1), Complex{-9, 9}));
    EXPECT_TRUE(sameBits(b.get(1, 0), Complex{0, 0}));
    b.copy(&a);
    // Copying onto itself must be harmless, which the following loop confirms against a.
    b.copy(&b);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_TRUE(sameBits(b.get(i, j), a.get(i, j)));

    b.conjugate();
    b.conjugate();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_TRUE(sameBits(b.get(i, j), a.get(i, j)));
    // Element (1, 1) has been (-9, 9) since the block was set, giving 81 + 81 = 162.
    EXPECT_EQ(a.abs2(1, 1), 81.0f + 81.0f);
}

TEST(ComplexTensor3History, RowSlicePushesInBothDirections)
{
    struct Case {
        bool front;
        std::vector<float> afterThree;
        std::vector<float> afterNull;
    };
    // The same expectations as for matrix rows, here with whole row slices being pushed.
    const Case cases[] = {
        {true, {3, 2, 1}, {0, 3, 2}},
        {false, {1, 2, 3}, {2, 3, 0}},
    };
    for (const Case& c : cases) {
        ComplexTensor3 t(3, 2, 5);
        ComplexMatrix block(2, 5);
        for (float seed : {1.0f, 2.0f, 3.0f}) {
            block.fill(seed, -seed);
            // A distinct value in the last element of the slice shows that the push copies both
            // fibers to their full depth.
            block.set(1, 4, seed, 100);
            c.front ? t.pushRowSliceFront(&block) : t.pushRowSliceBack(&block);
        }
        // Pushing null brings in a slice of zeros, so the slice with seed 0 must also have lost
        // its mark of 100.
        c.front ? t.pushRowSliceFront(nullptr) : t.pushRowSliceBack(nullptr);
        for (int i = 0; i < 3; ++i) {
            const float seed = c.afterNull[i];
            EXPECT_EQ(t.get(i, 0, 0).re, seed) << (c.front ? "front " : "back ") << i;
            EXPECT_EQ(t.get(i, 1, 4).im, seed == 0 ? 0.0f : 100.0f);
        }
    }
}

TEST(ComplexTensor3History, RotationMovesFiberPointersAndViewsFollowStorage)
{
    ComplexTensor3 t(3, 2, 4);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            t.set(i, j, 0, static_cast<float>(10 * i + j), 0);
    // Taken before the rotation, to prove afterwards that the storage itself moved to the front.
    Complex* const lastFiber = t.data()[2][1];
    ComplexVector fiber(4, true);
    t.viewFiber(0, 1, &fiber);

    // The last row becomes row 0 and the others move down by one. Its old value 21 is still there,
    // so a caller must overwrite the new row 0 completely.
    t.rotateRowsDown();
    EXPECT_EQ(t.data()[0][1], lastFiber);
    EXPECT_EQ(t.get(0, 1, 0).re, 21.0f) << "rotation clears nothing";
    EXPECT_EQ(t.get(1, 0, 0).re, 0.0f);
    // The view was set on (0, 1) and now coincides with (1, 1), as it follows the storage and not
    // the index.
    EXPECT_EQ(fiber.data(), t.data()[1][1]);

    // the usual pattern: rotate, then write the new row 0 through fiber views
    t.viewFiber(0, 0, &fiber);
    fiber.set(3, 6, 7);
    EXPECT_TRUE(sameBits(t.get(0, 0, 3), Complex{6, 7}));
}

TEST(ComplexTensor3Ops, SlicesFibersAndSubTensors)
{
    // The real part 100 * i + 10 * j + k spells out the position, so 113 can come from just (1, 1,
    // 3).
    ComplexTensor3 t(3, 2, 5);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 5; ++k)
                t.set(i, j, k, static_cast<float>(100 * i + 10 * j + k), static_cast<float>(-k));

    ComplexMatrix rowSlice(2, 5);
    // A copy by value, used again further down to restore this row.
    t.getRowSlice(1, &rowSlice);
    EXPECT_EQ(rowSlice.get(1, 3).re, 113.0f);

    ComplexMatrix rowView(2, 5);  // allocating, becomes a view
    t.viewRowSlice(2, &rowView);
    rowView.set(0, 4, -1, -1);
    EXPECT_TRUE(sameBits(t.get(2, 0, 4), Complex{-1, -1}));

    ComplexMatrix colView(3, 5, true);
    t.viewColumnSlice(1, &colView);
    // In a column slice, rows stay rows and columns run along the depth: (2, 1) is tensor element
    // (2, 1, 1), or 211.
    EXPECT_EQ(colView.get(2, 1).re, 211.0f);
    EXPECT_EQ(colView.data()[0], t.data()[0][1]);

    ComplexMatrix colSlice(3, 5);
    colSlice.fill(Complex{5, 5});
    // Replaces column 0 in all rows, including the -1 written before, and must leave column 1
    // alone.
    t.setColumnSlice(0, &colSlice);
    EXPECT_TRUE(sameBits(t.get(2, 0, 4), Complex{5, 5}));
    EXPECT_EQ(t.get(2, 1, 4).re, 214.0f);
    // Puts the saved copy back, so (1, 0, 0) returns from 5 to 100. This works because getRowSlice
    // copied the values.
    t.setRowSlice(1, &rowSlice);
    EXPECT_EQ(t.get(1, 0, 0).re, 100.0f);

    ComplexVector rowFiber(2);
    rowFiber.set(0, 1, 2);
    rowFiber.set(1, 3, 4);
    // A row fiber runs over the columns at a fixed row and depth index, so the neighbour at depth
    // 2 keeps its 12.
    t.setRowFiber(0, 3, &rowFiber);
    EXPECT_TRUE(sameBits(t.get(0, 1, 3), Complex{3, 4}));
    EXPECT_EQ(t.get(0, 1, 2).re, 12.0f);

    ComplexVector colFiber(3);
    // A column fiber runs over the rows, here at column 1 and depth 2, so its last element is 212.
    t.getColumnFiber(1, 2, &colFiber);
    EXPECT_EQ(colFiber.get(2).re, 212.0f);

    ComplexVector depthFiber(5);
    t.getFiber(2, 1, &depthFiber);
    EXPECT_EQ(depthFiber.get(4).re, 214.0f);

    ComplexTensor3 sub(2, 2, 5, true);
    t.viewRows(1, &sub);
    EXPECT_EQ(sub.data()[0][1], t.data()[1][1]);
    // Row 1 of the view is row 1 + 1 = 2 of the tensor.
    sub.set(1, 1, 0, 9, 9);
    EXPECT_TRUE(sameBits(t.get(2, 1, 0), Complex{9, 9}));
    ComplexTensor3 owning(1, 2, 5);  // allocating: its block is freed when it becomes a view
    t.viewRows(2, &owning);
    EXPECT_TRUE(sameBits(owning.get(0, 1, 0), Complex{9, 9}));

    ComplexTensor3 other(3, 2, 5);
    other.fill(Complex{-3, 3});
    // Only depth index 2 is taken from the other tensor; index 3 keeps its 113.
    t.copyDepth(2, &other);
    EXPECT_TRUE(sameBits(t.get(1, 1, 2), Complex{-3, 3}));
    EXPECT_EQ(t.get(1, 1, 3).re, 113.0f);

    t.set(0, 0, 1, 5, 6);
    // Replaces the real part and keeps the imaginary 6.
    t.setReal(0, 0, 1, 2);
    EXPECT_TRUE(sameBits(t.get(0, 0, 1), Complex{2, 6}));
    t.set(0, 0, 1, 3, -4);
    EXPECT_EQ(t.abs2(0, 0, 1), 25.0f);
    EXPECT_EQ(t.abs(0, 0, 1), 5.0f);
}

TEST(ComplexTensor3Ops, TraceSumsTheDiagonalRealParts)
{
    ComplexTensor3 t(2, 3, 2);
    // The large fill would give away a trace that picks up an element off the diagonal or from the
    // third column.
    t.fill(Complex{1000, 1000});
    t.set(0, 0, 0, 2, 7);
    t.set(1, 1, 0, 0.5f, 3);
    t.set(0, 0, 1, -1, 0);
    t.set(1, 1, 1, -2, 0);
    // With 2 rows and 3 columns the diagonal has two elements. Their real parts add up to 2 + 0.5
    // = 2.5, and the imaginary parts 7 and 3 are ignored.
    EXPECT_EQ(t.trace(0), 2.5f);
    EXPECT_EQ(t.trace(1), -3.0f);
    Vector tr(2);
    // The vector form writes one trace per depth index and must agree with the single calls.
    t.trace(&tr);
    EXPECT_EQ(tr.get(0), 2.5f);
    EXPECT_EQ(tr.get(1), -3.0f);

    ComplexTensor3 one(1, 1, 1);
    one.set(0, 0, 0, 4, 9);
    EXPECT_EQ(one.trace(0), 4.0f);
}
