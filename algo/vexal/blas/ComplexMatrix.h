#pragma once

#include "vexal/blas/Complex.h"

namespace vexal {

class ComplexVector;
class ComplexTensor3;
struct ComplexMatrixPrivate;

// Matrix of Complex, rows reached through the row table (element (i, j) is
// data()[i][j]). Rows are runs of zero-filled groups of four; pushes rotate row
// pointers, never elements. A view's rows point into another matrix or tensor.
class ComplexMatrix {
public:
    ComplexMatrix(int numrows, int numcols);
    ComplexMatrix(int numrows, int numcols, bool noalloc);
    ~ComplexMatrix();
    ComplexMatrix(const ComplexMatrix&) = delete;
    ComplexMatrix& operator=(const ComplexMatrix&) = delete;

    int numRows() const;
    int numColumns() const;
    Complex** data();
    const Complex* const* data() const;

    Complex get(int i, int j) const;
    void set(int i, int j, float re, float im);
    void set(int i, int j, Complex value);
    float abs2(int i, int j) const;
    float abs(int i, int j) const;

    void viewRow(int i, ComplexVector* row);
    void viewRows(int i, ComplexMatrix* subm);
    // Row r of subm views row rows[r] of this matrix.
    void viewSelectedRows(const int* rows, ComplexMatrix* subm);
    void getRow(int i, ComplexVector* v) const;
    void setRow(int i, const ComplexVector* v);
    void getColumn(int cidx, ComplexVector* c) const;
    void setColumn(int cidx, const ComplexVector* c);

    void fill(Complex value);
    void fill(float re, float im);
    void fillColumn(int j, Complex value);
    void fillColumn(int j, float re, float im);
    void copy(const ComplexMatrix* another);
    void copyColumn(int j, const ComplexMatrix* another);
    void getSubMatrix(int i0, int j0, ComplexMatrix* subm) const;
    void setSubMatrix(int i0, int j0, const ComplexMatrix* subm);
    void conjugate();

    void pushRowBack(const ComplexVector* v);
    void pushRowFront(const ComplexVector* v);
    void pushRowsFront(const ComplexMatrix* m);

    void checkSameSize(const ComplexMatrix* another) const;

private:
    friend class ComplexTensor3;

    // Turns this matrix into a view: frees its own block, keeps its row table.
    void releaseBlock();
    void pointRow(int r, Complex* p);
    void rotateUp();
    void rotateDown();

    ComplexMatrixPrivate* pp;
};

}  // namespace vexal
