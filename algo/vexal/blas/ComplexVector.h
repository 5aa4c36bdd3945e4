#pragma once

#include "vexal/blas/Complex.h"

namespace vexal {

struct ComplexVectorPrivate;

// Vector of Complex stored in zero-filled groups of four; either owns its block or
// views a matrix row, a tensor fiber or other storage it does not own.
class ComplexVector {
public:
    explicit ComplexVector(int size);
    ComplexVector(int size, bool noalloc);
    ~ComplexVector();
    ComplexVector(const ComplexVector&) = delete;
    ComplexVector& operator=(const ComplexVector&) = delete;

    int size() const;
    Complex* data();
    const Complex* data() const;
    void setData(Complex* p);

    Complex get(int idx) const;
    void set(int idx, float re, float im);
    void set(int idx, Complex value);
    void fill(Complex value);
    void fill(float re, float im);
    void copy(const ComplexVector* another);
    void conjugate();
    float abs2(int i) const;
    float abs(int i) const;

    void checkSameSize(const ComplexVector* another) const;

private:
    ComplexVectorPrivate* pp;
};

}  // namespace vexal
