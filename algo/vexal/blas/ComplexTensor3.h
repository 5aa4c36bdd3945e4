/*
 * Declares a complex tensor that either owns its elements or views rows of another tensor. Methods
 * starting with get and set copy elements, while those starting with view make the argument share
 * this tensor's storage and give up its own. Shapes must match exactly, except that viewRows
 * accepts fewer rows. Views stay valid only as long as the underlying block does.
 */
#pragma once

#include "vexal/blas/Complex.h"

namespace vexal {

class ComplexVector;
class ComplexMatrix;
class Vector;
struct ComplexTensor3Private;

// numrows x numcols x depth array of Complex. Each (i, j) holds a depth fiber
// (element (i, j, k) is data()[i][j][k]) stored in zero-filled groups of four;
// row rotations move fiber pointers, never elements.
class ComplexTensor3 {
public:
    ComplexTensor3(int numrows, int numcols, int depth);
    // Passing true for noalloc builds only the pointer table, for a tensor meant to be the target
    // of viewRows.
    ComplexTensor3(int numrows, int numcols, int depth, bool noalloc);
    ~ComplexTensor3();
    ComplexTensor3(const ComplexTensor3&) = delete;
    ComplexTensor3& operator=(const ComplexTensor3&) = delete;

    int numRows() const;
    int numColumns() const;
    int depth() const;
    // Index through all three levels; after a rotation, fibers are no longer in memory order.
    Complex*** data();
    const Complex* const* const* data() const;

    Complex get(int i, int j, int k) const;
    void set(int i, int j, int k, float re, float im);
    void set(int i, int j, int k, Complex value);
    void setReal(int i, int j, int k, float value);
    float abs2(int i, int j, int k) const;
    float abs(int i, int j, int k) const;
    void fill(Complex value);
    void fill(float re, float im);

    void setRowFiber(int i, int k, const ComplexVector* fiber);
    void getColumnFiber(int j, int k, ComplexVector* fiber) const;
    void viewFiber(int i, int j, ComplexVector* fiber);
    void getFiber(int i, int j, ComplexVector* fiber) const;
    void getRowSlice(int i, ComplexMatrix* slice) const;
    void setRowSlice(int i, const ComplexMatrix* slice);
    void viewRowSlice(int i, ComplexMatrix* slice);
    void setColumnSlice(int j, const ComplexMatrix* slice);
    void viewColumnSlice(int j, ComplexMatrix* slice);
    void viewRows(int i, ComplexTensor3* sub);
    void copyDepth(int k, const ComplexTensor3* another);

    float trace(int k) const;
    void trace(Vector* trace) const;

    void rotateRowsDown();
    void pushRowSliceBack(const ComplexMatrix* slice);
    // A null slice inserts zeros, here and in pushRowSliceBack.
    void pushRowSliceFront(const ComplexMatrix* slice);

    void checkSameSize(const ComplexTensor3* another) const;

private:
    void rotateRowsUp();
    void zeroRow(int i);

    // Owned, and freed by the destructor; copying is deleted so that two tensors never free the
    // same state.
    ComplexTensor3Private* pp;
};

}  // namespace vexal
