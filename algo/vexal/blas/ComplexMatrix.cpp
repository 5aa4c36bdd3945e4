/*
 * Implements a dense complex matrix whose elements are reached through a table of row pointers. A
 * matrix either owns one contiguous block that the table points into, or is a view whose table
 * points at rows stored elsewhere; the view calls turn the target into a view by freeing its block
 * first. Pushes only permute the table, so row order can differ from block order, and code must go
 * through the table instead of computing addresses from the block. A view must not be used after
 * the storage it borrows is freed.
 */
#include "vexal/blas/ComplexMatrix.h"

#include "vexal/blas/ComplexVector.h"
#include "vexal/util/Assert.h"

#include <cmath>
#include <cstring>

namespace vexal {

// buffer is the block this matrix owns, or null for a view. rows has numrows entries and belongs
// to this matrix in both cases.
struct ComplexMatrixPrivate {
    int numrows;
    int numcols;
    int numquads;
    Complex* buffer;
    Complex** rows;
};

namespace {
// memmove: source and destination may be the very same storage.
void copyElements(Complex* dst, const Complex* src, int count)
{
    std::memmove(dst, src, sizeof(Complex) * static_cast<size_t>(count));
}
}  // namespace

ComplexMatrix::ComplexMatrix(int numrows, int numcols) : ComplexMatrix(numrows, numcols, false) {}

// With noalloc the row table holds only null pointers, so no element may be touched until a view
// call has filled it.
ComplexMatrix::ComplexMatrix(int numrows, int numcols, bool noalloc) : pp(nullptr)
{
    VEXAL_ASSERT(numrows > 0 && numcols > 0);
    pp = new ComplexMatrixPrivate();
    pp->numrows = numrows;
    pp->numcols = numcols;
    // Rounds the row length up to whole groups of four: 5 columns give (5 + 3) / 4 = 2 groups, so
    // each row takes 8 elements and row 2 starts at element 16.
    pp->numquads = (numcols + 3) / 4;
    pp->rows = new Complex*[numrows]();
    if (!noalloc) {
        const size_t stride = static_cast<size_t>(pp->numquads) * 4;
        pp->buffer = new Complex[static_cast<size_t>(numrows) * stride]();
        for (int i = 0; i < numrows; ++i)
            pp->rows[i] = pp->buffer + static_cast<size_t>(i) * stride;
    }
}

ComplexMatrix::~ComplexMatrix()
{
    // Null for a view, which delete[] ignores, so borrowed rows are left to their owner.
    delete[] pp->buffer;
    delete[] pp->rows;
    delete pp;
}

int ComplexMatrix::numRows() const
{
    return pp->numrows;
}

int ComplexMatrix::numColumns() const
{
    return pp->numcols;
}

Complex** ComplexMatrix::data()
{
    return pp->rows;
}

const Complex* const* ComplexMatrix::data() const
{
    return pp->rows;
}

Complex ComplexMatrix::get(int i, int j) const
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows && j >= 0 && j < pp->numcols);
    return pp->rows[i][j];
}

void ComplexMatrix::set(int i, int j, float re, float im)
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows && j >= 0 && j < pp->numcols);
    pp->rows[i][j].re = re;
    pp->rows[i][j].im = im;
}

void ComplexMatrix::set(int i, int j, Complex value)
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows && j >= 0 && j < pp->numcols);
    pp->rows[i][j] = value;
}

float ComplexMatrix::abs2(int i, int j) const
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows && j >= 0 && j < pp->numcols);
    return complexAbs2(pp->rows[i][j]);
}

float ComplexMatrix::abs(int i, int j) const
{
    return std::sqrt(abs2(i, j));
}

// Shares storage with the vector, so writes show on both sides. A later rotation here changes only
// the row table; the vector stays on the same elements, which may by then be a different row.
void ComplexMatrix::viewRow(int i, ComplexVector* row)
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows);
    VEXAL_ASSERT(row->size() == pp->numcols);
    row->setData(pp->rows[i]);
}

void ComplexMatrix::viewRows(int i, ComplexMatrix* subm)
{
    VEXAL_ASSERT(i >= 0 && i + subm->numRows() <= numRows());
    VEXAL_ASSERT(numColumns() == subm->numColumns());
    // The table of subm still points into its freed block after this call, so the loop has to
    // replace each entry before subm is used.
    subm->releaseBlock();
    for (int r = 0; r < subm->pp->numrows; ++r)
        subm->pp->rows[r] = pp->rows[i + r];
}

// Indices may come in any order and may repeat; a repeated index makes two rows of subm share the
// same elements.
void ComplexMatrix::viewSelectedRows(const int* rows, ComplexMatrix* subm)
{
    VEXAL_ASSERT(numColumns() == subm->numColumns());
    // Checks the whole index list before subm gives up its own block.
    for (int r = 0; r < subm->pp->numrows; ++r)
        VEXAL_ASSERT(rows[r] >= 0 && rows[r] < numRows());
    subm->releaseBlock();
    for (int r = 0; r < subm->pp->numrows; ++r)
        subm->pp->rows[r] = pp->rows[rows[r]];
}

void ComplexMatrix::getRow(int i, ComplexVector* v) const
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows);
    VEXAL_ASSERT(v->size() == pp->numcols);
    copyElements(v->data(), pp->rows[i], pp->numcols);
}

void ComplexMatrix::setRow(int i, const ComplexVector* v)
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows);
    VEXAL_ASSERT(v->size() == pp->numcols);
    copyElements(pp->rows[i], v->data(), pp->numcols);
}

// Column elements lie in different rows, so they are gathered one at a time through the table,
// where row copies can move a whole run.
void ComplexMatrix::getColumn(int cidx, ComplexVector* c) const
{
    VEXAL_ASSERT(cidx >= 0 && cidx < numColumns());
    VEXAL_ASSERT(c->size() == numRows());
    Complex* dst = c->data();
    for (int i = 0; i < pp->numrows; ++i)
        dst[i] = pp->rows[i][cidx];
}

void ComplexMatrix::setColumn(int cidx, const ComplexVector* c)
{
    VEXAL_ASSERT(cidx >= 0 && cidx < numColumns());
    VEXAL_ASSERT(c->size() == numRows());
    const Complex* src = c->data();
    for (int i = 0; i < pp->numrows; ++i)
        pp->rows[i][cidx] = src[i];
}

// Stops at numcols, so the padding that completes the last group of four is not overwritten.
void ComplexMatrix::fill(Complex value)
{
    for (int i = 0; i < pp->numrows; ++i)
        for (int j = 0; j < pp->numcols; ++j)
            pp->rows[i][j] = value;
}

void ComplexMatrix::fill(float re, float im)
{
    fill(Complex{re, im});
}

void ComplexMatrix::fillColumn(int j, Complex value)
{
    VEXAL_ASSERT(j >= 0 && j < pp->numcols);
    for (int i = 0; i < pp->numrows; ++i)
        pp->rows[i][j] = value;
}

void ComplexMatrix::fillColumn(int j, float re, float im)
{
    fillColumn(j, Complex{re, im});
}

// Copies row by row because either table may be rotated or a view, so the rows need not be
// contiguous or in the same order in memory.
void ComplexMatrix::copy(const ComplexMatrix* another)
{
    VEXAL_ASSERT(numRows() == another->numRows() && numColumns() == another->numColumns());
    for (int i = 0; i < pp->numrows; ++i)
        copyElements(pp->rows[i], another->pp->rows[i], pp->numcols);
}

void ComplexMatrix::copyColumn(int j, const ComplexMatrix* another)
{
    VEXAL_ASSERT(j >= 0 && j < pp->numcols);
    VEXAL_ASSERT(another->numRows() == pp->numrows && another->numColumns() == pp->numcols);
    for (int i = 0; i < pp->numrows; ++i)
        pp->rows[i][j] = another->pp->rows[i][j];
}

// The size of subm sets the extent. With i0 = 1, j0 = 2 and a 2 x 3 subm, rows 1 to 2 and columns
// 2 to 4 are copied.
void ComplexMatrix::getSubMatrix(int i0, int j0, ComplexMatrix* subm) const
{
    VEXAL_ASSERT(i0 >= 0 && i0 < numRows() && j0 >= 0 && j0 < numColumns());
    VEXAL_ASSERT(i0 + subm->numRows() <= numRows());
    VEXAL_ASSERT(j0 + subm->numColumns() <= numColumns());
    for (int r = 0; r < subm->pp->numrows; ++r)
        copyElements(subm->pp->rows[r], pp->rows[i0 + r] + j0, subm->pp->numcols);
}

void ComplexMatrix::setSubMatrix(int i0, int j0, const ComplexMatrix* subm)
{
    VEXAL_ASSERT(i0 >= 0 && i0 < numRows() && j0 >= 0 && j0 < numColumns());
    VEXAL_ASSERT(i0 + subm->numRows() <= numRows());
    VEXAL_ASSERT(j0 + subm->numColumns() <= numColumns());
    for (int r = 0; r < subm->pp->numrows; ++r)
        copyElements(pp->rows[i0 + r] + j0, subm->pp->rows[r], subm->pp->numcols);
}

void ComplexMatrix::conjugate()
{
    for (int i = 0; i < pp->numrows; ++i)
        for (int j = 0; j < pp->numcols; ++j)
            pp->rows[i][j].im = -pp->rows[i][j].im;
}

// The rotation brings the storage of the old first row to the end, where it is overwritten with v,
// or with zeros when v is null. If v views that old first row, the copy lands on itself and the
// row is simply moved to the end.
void ComplexMatrix::pushRowBack(const ComplexVector* v)
{
    rotateUp();
    const int last = pp->numrows - 1;
    if (v)
        setRow(last, v);
    else
        std::memset(static_cast<void*>(pp->rows[last]), 0, sizeof(Complex) * static_cast<size_t>(pp->numcols));
}

void ComplexMatrix::pushRowFront(const ComplexVector* v)
{
    rotateDown();
    if (v)
        setRow(0, v);
    else
        std::memset(static_cast<void*>(pp->rows[0]), 0, sizeof(Complex) * static_cast<size_t>(pp->numcols));
}

// Walks m from its last row so that its row 0 ends up on top. Pushing rows m0, m1 onto a, b, c, d
// gives m1, a, b, c and then m0, m1, a, b. If m has more rows than this matrix, only its leading
// rows remain.
void ComplexMatrix::pushRowsFront(const ComplexMatrix* m)
{
    VEXAL_ASSERT(m->numColumns() == pp->numcols);
    for (int r = m->pp->numrows - 1; r >= 0; --r) {
        rotateDown();
        copyElements(pp->rows[0], m->pp->rows[r], pp->numcols);
    }
}

void ComplexMatrix::checkSameSize(const ComplexMatrix* another) const
{
    VEXAL_ASSERT(numRows() == another->numRows() && numColumns() == another->numColumns());
}

void ComplexMatrix::releaseBlock()
{
    delete[] pp->buffer;
    pp->buffer = nullptr;
}

void ComplexMatrix::pointRow(int r, Complex* p)
{
    pp->rows[r] = p;
}

// Turns the table a, b, c, d into b, c, d, a.
void ComplexMatrix::rotateUp()
{
    Complex* first = pp->rows[0];
    for (int i = 1; i < pp->numrows; ++i)
        pp->rows[i - 1] = pp->rows[i];
    pp->rows[pp->numrows - 1] = first;
}

void ComplexMatrix::rotateDown()
{
    Complex* last = pp->rows[pp->numrows - 1];
    // Runs from the end so that each pointer is read before its slot is overwritten.
    for (int i = pp->numrows - 1; i >= 1; --i)
        pp->rows[i] = pp->rows[i - 1];
    pp->rows[0] = last;
}

}  // namespace vexal
