/*
 * Implements a complex vector that reads and writes through one data pointer, aimed either at its
 * own block or at borrowed storage. setData switches it to borrowed storage for good, and the size
 * stays fixed from construction.
 */
#include "vexal/blas/ComplexVector.h"

#include "vexal/util/Assert.h"

#include <cmath>
#include <cstring>

namespace vexal {

// buffer is what the destructor frees; data is what element access uses. They are equal for an
// owning vector, while a view has a null buffer.
struct ComplexVectorPrivate {
    int size;
    int numquads;
    Complex* buffer;
    Complex* data;
};

ComplexVector::ComplexVector(int size) : ComplexVector(size, false) {}

// With noalloc, data stays null until setData is called.
ComplexVector::ComplexVector(int size, bool noalloc) : pp(nullptr)
{
    VEXAL_ASSERT(size > 0);
    pp = new ComplexVectorPrivate();
    pp->size = size;
    // Size 6 gives (6 + 3) / 4 = 2 groups, so 8 elements are allocated.
    pp->numquads = (size + 3) / 4;
    if (!noalloc) {
        pp->buffer = new Complex[static_cast<size_t>(pp->numquads) * 4]();
        pp->data = pp->buffer;
    }
}

ComplexVector::~ComplexVector()
{
    delete[] pp->buffer;
    delete pp;
}

int ComplexVector::size() const
{
    return pp->size;
}

Complex* ComplexVector::data()
{
    return pp->data;
}

const Complex* ComplexVector::data() const
{
    return pp->data;
}

// p must reach at least size elements and must not point into this vector's own block, which is
// freed first.
void ComplexVector::setData(Complex* p)
{
    delete[] pp->buffer;
    pp->buffer = nullptr;
    pp->data = p;
}

Complex ComplexVector::get(int idx) const
{
    VEXAL_ASSERT(idx >= 0 && idx < pp->size);
    return pp->data[idx];
}

void ComplexVector::set(int idx, float re, float im)
{
    VEXAL_ASSERT(idx >= 0 && idx < pp->size);
    pp->data[idx].re = re;
    pp->data[idx].im = im;
}

void ComplexVector::set(int idx, Complex value)
{
    VEXAL_ASSERT(idx >= 0 && idx < pp->size);
    pp->data[idx] = value;
}

void ComplexVector::fill(Complex value)
{
    for (int i = 0; i < pp->size; ++i)
        pp->data[i] = value;
}

void ComplexVector::fill(float re, float im)
{
    fill(Complex{re, im});
}

void ComplexVector::copy(const ComplexVector* another)
{
    VEXAL_ASSERT(size() == another->size());
    // memmove: the source may be this very storage.
    std::memmove(pp->data, another->pp->data, sizeof(Complex) * static_cast<size_t>(pp->size));
}

void ComplexVector::conjugate()
{
    for (int i = 0; i < pp->size; ++i)
        pp->data[i].im = -pp->data[i].im;
}

float ComplexVector::abs2(int i) const
{
    VEXAL_ASSERT(i >= 0 && i < pp->size);
    return complexAbs2(pp->data[i]);
}

float ComplexVector::abs(int i) const
{
    return std::sqrt(abs2(i));
}

void ComplexVector::checkSameSize(const ComplexVector* another) const
{
    VEXAL_ASSERT(size() == another->size());
}

}  // namespace vexal
