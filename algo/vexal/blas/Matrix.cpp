/*
 * Keeps a float matrix in a single block with a table of row pointers, so callers can walk rows
 * directly, lend one to a Vector, or copy the whole in and out column by column. The constructor
 * fixes the shape and the row pointers, and no method here moves them later, which is what keeps
 * row views usable until destruction. Rows are padded to a multiple of four floats; the loops and
 * streams stop at numcols and skip the padding.
 */
#include "vexal/blas/Matrix.h"

#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"

#include <istream>
#include <ostream>

namespace vexal {

struct MatrixPrivate {
    int numrows;
    int numcols;
    int numquads;
    float* buffer;
    float** rows;
};

Matrix::Matrix(int numrows, int numcols) : pp(nullptr)
{
    VEXAL_ASSERT(numrows > 0 && numcols > 0);
    pp = new MatrixPrivate();
    pp->numrows = numrows;
    pp->numcols = numcols;
    // Rounds up to whole groups of four: 5 columns give (5 + 3) / 4 = 2 groups, hence a stride of
    // 8 floats with 3 unused.
    pp->numquads = (numcols + 3) / 4;
    pp->rows = new float*[numrows]();
    const size_t stride = static_cast<size_t>(pp->numquads) * 4;
    pp->buffer = new float[static_cast<size_t>(numrows) * stride]();
    for (int i = 0; i < numrows; ++i)
        pp->rows[i] = pp->buffer + static_cast<size_t>(i) * stride;
}

Matrix::~Matrix()
{
    delete[] pp->buffer;
    delete[] pp->rows;
    delete pp;
}

int Matrix::numRows() const
{
    return pp->numrows;
}

int Matrix::numColumns() const
{
    return pp->numcols;
}

float** Matrix::data()
{
    return pp->rows;
}

const float* const* Matrix::data() const
{
    return pp->rows;
}

float Matrix::get(int i, int j) const
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows && j >= 0 && j < pp->numcols);
    return pp->rows[i][j];
}

void Matrix::set(int i, int j, float value)
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows && j >= 0 && j < pp->numcols);
    pp->rows[i][j] = value;
}

// Turns row into a window on row i without copying: setData frees any block the vector owned, and
// writes through it change the matrix. The matrix must outlive that use.
void Matrix::viewRow(int i, Vector* row)
{
    VEXAL_ASSERT(i >= 0 && i < pp->numrows);
    VEXAL_ASSERT(row->size() == pp->numcols);
    row->setData(pp->rows[i]);
}

void Matrix::fill(float value)
{
    for (int i = 0; i < pp->numrows; ++i)
        for (int j = 0; j < pp->numcols; ++j)
            pp->rows[i][j] = value;
}

// src holds numrows values per column, so element (r, c) comes from src[c * numrows + r]; with 2
// rows, src[3] lands in (1, 1).
void Matrix::fromInterleaved(const float* src)
{
    for (int c = 0; c < pp->numcols; ++c)
        for (int r = 0; r < pp->numrows; ++r)
            pp->rows[r][c] = *src++;
}

void Matrix::toInterleaved(float* dst) const
{
    for (int c = 0; c < pp->numcols; ++c)
        for (int r = 0; r < pp->numrows; ++r)
            *dst++ = pp->rows[r][c];
}

// Emits raw elements without the shape, so the reading side needs a matrix of the same size
// already built.
void Matrix::write(std::ostream& out) const
{
    const std::streamsize rowBytes = static_cast<std::streamsize>(sizeof(float)) * pp->numcols;
    for (int i = 0; i < pp->numrows; ++i)
        out.write(reinterpret_cast<const char*>(pp->rows[i]), rowBytes);
}

void Matrix::read(std::istream& in)
{
    // Element by element, so a stream that ends early leaves whole elements untouched.
    for (int i = 0; i < pp->numrows; ++i) {
        for (int j = 0; j < pp->numcols; ++j) {
            float value;
            in.read(reinterpret_cast<char*>(&value), sizeof value);
            if (in.gcount() != static_cast<std::streamsize>(sizeof value))
                return;
            pp->rows[i][j] = value;
        }
    }
}

void Matrix::checkSameSize(const Matrix* another) const
{
    VEXAL_ASSERT(numRows() == another->numRows() && numColumns() == another->numColumns());
}

}  // namespace vexal
