/*
 * Implements a three-dimensional complex array as a table of pointers to depth fibers, one per
 * (row, column) pair. The fibers lie in a block the tensor owns or, for a view, in another tensor.
 * Slices and fibers can be copied in and out, or viewed by handing the pointers to a matrix,
 * vector or smaller tensor, which then shares the elements. Pushing a row slice rotates the
 * pointers and refills the row that dropped off the end, so a fixed-length history advances
 * without moving the remaining elements.
 */
#include "vexal/blas/ComplexTensor3.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Numeric.h"

#include <cmath>
#include <cstring>

namespace vexal {

// fibers is a two-level table: numrows arrays of numcols pointers each, owned even by a view.
// buffer is null when the elements belong to another tensor.
struct ComplexTensor3Private {
    int numrows;
    int numcols;
    int depth;
    int numquads;
    Complex* buffer;
    Complex*** fibers;
};

namespace {
// memmove: source and destination may be the very same storage.
void copyElements(Complex* dst, const Complex* src, int count)
{
    std::memmove(dst, src, sizeof(Complex) * static_cast<size_t>(count));
}
}  // namespace

ComplexTensor3::ComplexTensor3(int numrows, int numcols, int depth)
    : ComplexTensor3(numrows, numcols, depth, false)
{
}

// With noalloc both table levels are allocated but the fiber pointers stay null, so the tensor is
// unusable until viewRows of another tensor fills them.
ComplexTensor3::ComplexTensor3(int numrows, int numcols, int depth, bool noalloc) : pp(nullptr)
{
    VEXAL_ASSERT(numrows > 0);
    VEXAL_ASSERT(numcols > 0);
    VEXAL_ASSERT(depth > 0);
    pp = new ComplexTensor3Private();
    pp->numrows = numrows;
    pp->numcols = numcols;
    pp->depth = depth;
    // Pads the depth to whole groups of four: depth 5 gives 2 groups and a stride of 8.
    pp->numquads = (depth + 3) / 4;
    pp->fibers = new Complex**[numrows]();
    for (int i = 0; i < numrows; ++i)
        pp->fibers[i] = new Complex*[numcols]();
    if (!noalloc) {
        const size_t stride = static_cast<size_t>(pp->numquads) * 4;
        pp->buffer = new Complex[static_cast<size_t>(numrows) * numcols * stride]();
        // Lays fibers out row by row. In a 2 x 3 x 5 tensor, fiber (1, 2) starts at (1 * 3 + 2) *
        // 8 = 40 of 48 elements. The cast to size_t keeps the product out of int range limits.
        for (int i = 0; i < numrows; ++i)
            for (int j = 0; j < numcols; ++j)
                pp->fibers[i][j] = pp->buffer + (static_cast<size_t>(i) * numcols + j) * stride;
    }
}

ComplexTensor3::~ComplexTensor3()
{
    delete[] pp->buffer;
    // The per-row pointer arrays were allocated separately, so they go before the outer array that
    // leads to them.
    for (int i = 0; i < pp->numrows; ++i)
        delete[] pp->fibers[i];
    delete[] pp->fibers;
    delete pp;
}

int ComplexTensor3::numRows() const
{
    return pp->numrows;
}

int ComplexTensor3::numColumns() const
{
    return pp->numcols;
}

int ComplexTensor3::depth() const
{
    return pp->depth;
}

Complex*** ComplexTensor3::data()
{
    return pp->fibers;
}

const Complex* const* const* ComplexTensor3::data() const
{
    return pp->fibers;
}

Complex ComplexTensor3::get(int i, int j, int k) const
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows);
    VEXAL_ASSERT(j >= 0 && j < pp->numcols);
    VEXAL_ASSERT(k >= 0 && k < pp->depth);
    return pp->fibers[i][j][k];
}

void ComplexTensor3::set(int i, int j, int k, float re, float im)
{
    set(i, j, k, Complex{re, im});
}

void ComplexTensor3::set(int i, int j, int k, Complex value)
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows);
    VEXAL_ASSERT(j >= 0 && j < pp->numcols);
    VEXAL_ASSERT(k >= 0 && k < pp->depth);
    pp->fibers[i][j][k] = value;
}

// Leaves the imaginary part as it was.
void ComplexTensor3::setReal(int i, int j, int k, float value)
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows);
    VEXAL_ASSERT(j >= 0 && j < pp->numcols);
    VEXAL_ASSERT(k >= 0 && k < pp->depth);
    pp->fibers[i][j][k].re = value;
}

float ComplexTensor3::abs2(int i, int j, int k) const
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows && j >= 0 && j < pp->numcols && k >= 0 && k < pp->depth);
    return complexAbs2(pp->fibers[i][j][k]);
}

float ComplexTensor3::abs(int i, int j, int k) const
{
    return std::sqrt(abs2(i, j, k));
}

void ComplexTensor3::fill(Complex value)
{
    for (int i = 0; i < pp->numrows; ++i)
        for (int j = 0; j < pp->numcols; ++j)
            for (int k = 0; k < pp->depth; ++k)
                pp->fibers[i][j][k] = value;
}

void ComplexTensor3::fill(float re, float im)
{
    fill(Complex{re, im});
}

// Fixes row and depth and varies the column. Neighbouring values lie in different fibers, so they
// are written one by one and cannot be moved as a block.
void ComplexTensor3::setRowFiber(int i, int k, const ComplexVector* fiber)
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows);
    VEXAL_ASSERT(k >= 0 && k < pp->depth);
    VEXAL_ASSERT(fiber->size() == pp->numcols);
    const Complex* src = fiber->data();
    for (int j = 0; j < pp->numcols; ++j)
        pp->fibers[i][j][k] = src[j];
}

void ComplexTensor3::getColumnFiber(int j, int k, ComplexVector* fiber) const
{
    VEXAL_ASSERT(j >= 0 && j < pp->numcols);
    VEXAL_ASSERT(k >= 0 && k < pp->depth);
    VEXAL_ASSERT(fiber->size() == pp->numrows);
    Complex* dst = fiber->data();
    for (int i = 0; i < pp->numrows; ++i)
        dst[i] = pp->fibers[i][j][k];
}

// The vector drops its own block and points at the fiber itself. It follows the storage and not
// the index: after a row rotation it still refers to the same elements.
void ComplexTensor3::viewFiber(int i, int j, ComplexVector* fiber)
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows);
    VEXAL_ASSERT(j >= 0 && j < pp->numcols);
    VEXAL_ASSERT(fiber->size() == pp->depth);
    fiber->setData(pp->fibers[i][j]);
}

void ComplexTensor3::getFiber(int i, int j, ComplexVector* fiber) const
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows);
    VEXAL_ASSERT(j >= 0 && j < pp->numcols);
    VEXAL_ASSERT(fiber->size() == pp->depth);
    copyElements(fiber->data(), pp->fibers[i][j], pp->depth);
}

// The slice is numcols x depth, and its row j receives fiber (i, j). Copying into slice->data()
// works whether the slice owns its rows or views others.
void ComplexTensor3::getRowSlice(int i, ComplexMatrix* slice) const
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows);
    VEXAL_ASSERT(slice->numRows() == pp->numcols && slice->numColumns() == pp->depth);
    Complex** rows = slice->data();
    for (int j = 0; j < pp->numcols; ++j)
        copyElements(rows[j], pp->fibers[i][j], pp->depth);
}

void ComplexTensor3::setRowSlice(int i, const ComplexMatrix* slice)
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows);
    VEXAL_ASSERT(slice->numRows() == pp->numcols && slice->numColumns() == pp->depth);
    const Complex* const* rows = slice->data();
    for (int j = 0; j < pp->numcols; ++j)
        copyElements(pp->fibers[i][j], rows[j], pp->depth);
}

// Same layout as getRowSlice, but the slice ends up sharing the fibers, so writing to it changes
// the tensor.
void ComplexTensor3::viewRowSlice(int i, ComplexMatrix* slice)
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows);
    VEXAL_ASSERT(slice->numRows() == pp->numcols && slice->numColumns() == pp->depth);
    // Frees the slice's block but leaves its old row pointers in place; the pointRow loop must
    // then replace them all.
    slice->releaseBlock();
    for (int j = 0; j < pp->numcols; ++j)
        slice->pointRow(j, pp->fibers[i][j]);
}

void ComplexTensor3::setColumnSlice(int j, const ComplexMatrix* slice)
{
    VEXAL_ASSERT(j >= 0 && j < pp->numcols);
    VEXAL_ASSERT(slice->numRows() == pp->numrows && slice->numColumns() == pp->depth);
    const Complex* const* rows = slice->data();
    for (int i = 0; i < pp->numrows; ++i)
        copyElements(pp->fibers[i][j], rows[i], pp->depth);
}

// Here the column is fixed, so the slice is numrows x depth and its row i is fiber (i, j).
void ComplexTensor3::viewColumnSlice(int j, ComplexMatrix* slice)
{
    VEXAL_ASSERT(j >= 0 && j < pp->numcols);
    VEXAL_ASSERT(slice->numRows() == pp->numrows && slice->numColumns() == pp->depth);
    slice->releaseBlock();
    for (int i = 0; i < pp->numrows; ++i)
        slice->pointRow(i, pp->fibers[i][j]);
}

// Makes sub share rows i to i + sub->numRows() - 1. Only pointers are copied, so rotating either
// tensor afterwards reorders its own table and leaves the other's alone.
void ComplexTensor3::viewRows(int i, ComplexTensor3* sub)
{
    VEXAL_ASSERT(sub->numColumns() == numColumns() && sub->depth() == depth());
    VEXAL_ASSERT(i >= 0 && i + sub->numRows() <= numRows());
    delete[] sub->pp->buffer;
    sub->pp->buffer = nullptr;
    for (int r = 0; r < sub->pp->numrows; ++r)
        for (int j = 0; j < pp->numcols; ++j)
            sub->pp->fibers[r][j] = pp->fibers[i + r][j];
}

// Copies a single depth index across all rows and columns, leaving the other depths untouched.
void ComplexTensor3::copyDepth(int k, const ComplexTensor3* another)
{
    VEXAL_ASSERT(another->numRows() == pp->numrows);
    VEXAL_ASSERT(another->numColumns() == pp->numcols);
    VEXAL_ASSERT(another->depth() == pp->depth);
    VEXAL_ASSERT(k >= 0 && k < pp->depth);
    for (int i = 0; i < pp->numrows; ++i)
        for (int j = 0; j < pp->numcols; ++j)
            pp->fibers[i][j][k] = another->pp->fibers[i][j][k];
}

// Sums only the real parts on the diagonal of the matrix at depth k. A non-square matrix uses the
// shorter side: 2 x 3 adds elements (0, 0) and (1, 1).
float ComplexTensor3::trace(int k) const
{
    VEXAL_ASSERT(k >= 0 && k < pp->depth);
    const int n = minInt(pp->numrows, pp->numcols);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += pp->fibers[i][i][k].re;
    return sum;
}

void ComplexTensor3::trace(Vector* trace) const
{
    VEXAL_ASSERT(trace->size() == pp->depth);
    // The parameter hides the member function of the same name, hence the explicit this.
    for (int k = 0; k < pp->depth; ++k)
        trace->set(k, this->trace(k));
}

// Rows A, B, C become C, A, B. Pointers move fiber by fiber inside the per-row arrays, which
// themselves stay put, so a pointer taken from data()[i] still leads to row i.
void ComplexTensor3::rotateRowsDown()
{
    const int last = pp->numrows - 1;
    for (int j = 0; j < pp->numcols; ++j) {
        Complex* kept = pp->fibers[last][j];
        // Goes downwards so that no pointer is overwritten before it has been passed on.
        for (int r = last; r >= 1; --r)
            pp->fibers[r][j] = pp->fibers[r - 1][j];
        pp->fibers[0][j] = kept;
    }
}

void ComplexTensor3::rotateRowsUp()
{
    const int last = pp->numrows - 1;
    for (int j = 0; j < pp->numcols; ++j) {
        Complex* kept = pp->fibers[0][j];
        for (int r = 1; r <= last; ++r)
            pp->fibers[r - 1][j] = pp->fibers[r][j];
        pp->fibers[last][j] = kept;
    }
}

// Does no index check; the push methods pass only the first or last row. Zeroes the depth elements
// of each fiber and leaves the padding alone.
void ComplexTensor3::zeroRow(int i)
{
    for (int j = 0; j < pp->numcols; ++j)
        std::memset(static_cast<void*>(pp->fibers[i][j]), 0, sizeof(Complex) * static_cast<size_t>(pp->depth));
}

// Rotation must come first: it puts the discarded oldest row at the last index, ready to be
// overwritten. Writing first would destroy the newest row instead. A null slice pushes a row of
// zeros.
void ComplexTensor3::pushRowSliceBack(const ComplexMatrix* slice)
{
    rotateRowsUp();
    if (slice)
        setRowSlice(pp->numrows - 1, slice);
    else
        zeroRow(pp->numrows - 1);
}

// Mirror of pushRowSliceBack: the old last row is recycled as row 0, and the other rows move one
// index up.
void ComplexTensor3::pushRowSliceFront(const ComplexMatrix* slice)
{
    rotateRowsDown();
    if (slice)
        setRowSlice(0, slice);
    else
        zeroRow(0);
}

void ComplexTensor3::checkSameSize(const ComplexTensor3* another) const
{
    VEXAL_ASSERT(numRows() == another->numRows() && numColumns() == another->numColumns()
                 && depth() == another->depth());
}

}  // namespace vexal
