/*
 * Holds a fixed-length float array that is either its own padded block or a pointer lent from
 * elsewhere. Two pointers carry that difference: buffer is what the destructor frees and is null
 * for a view, while data is what the accessors use. A vector built with noalloc starts with null
 * data, so setData must come before any element access.
 */
#include "vexal/blas/Vector.h"

#include "vexal/util/Assert.h"

#include <cstring>
#include <istream>
#include <ostream>

namespace vexal {

struct VectorPrivate {
    int size;
    int numquads;
    float* buffer;
    float* data;
};

Vector::Vector(int size) : Vector(size, false) {}

Vector::Vector(int size, bool noalloc) : pp(nullptr)
{
    VEXAL_ASSERT(size > 0);
    pp = new VectorPrivate();
    pp->size = size;
    pp->numquads = (size + 3) / 4;
    if (!noalloc) {
        pp->buffer = new float[static_cast<size_t>(pp->numquads) * 4]();
        pp->data = pp->buffer;
    }
}

Vector::~Vector()
{
    delete[] pp->buffer;
    delete pp;
}

int Vector::size() const
{
    return pp->size;
}

float* Vector::data()
{
    return pp->data;
}

const float* Vector::data() const
{
    return pp->data;
}

// Frees the owned block before switching, so p must not point into this vector's own storage. The
// caller keeps ownership of p and must provide at least size() floats.
void Vector::setData(float* p)
{
    delete[] pp->buffer;
    pp->buffer = nullptr;
    pp->data = p;
}

float Vector::get(int idx) const
{
    VEXAL_ASSERT(idx >= 0 && idx < pp->size);
    return pp->data[idx];
}

void Vector::set(int idx, float value)
{
    VEXAL_ASSERT(idx >= 0 && idx < pp->size);
    pp->data[idx] = value;
}

void Vector::fill(float value)
{
    for (int i = 0; i < pp->size; ++i)
        pp->data[i] = value;
}

// With size 3, [1, 2, 3] and value 4 become [2, 3, 4]. The ranges overlap, hence memmove; size 1
// moves zero bytes and just stores value.
void Vector::shiftLeft(float value)
{
    std::memmove(pp->data, pp->data + 1, sizeof(float) * static_cast<size_t>(pp->size - 1));
    pp->data[pp->size - 1] = value;
}

void Vector::write(std::ostream& out) const
{
    out.write(reinterpret_cast<const char*>(pp->data), static_cast<std::streamsize>(sizeof(float)) * pp->size);
}

void Vector::read(std::istream& in)
{
    // Element by element, so a stream that ends early leaves whole elements untouched.
    for (int i = 0; i < pp->size; ++i) {
        float value;
        in.read(reinterpret_cast<char*>(&value), sizeof value);
        if (in.gcount() != static_cast<std::streamsize>(sizeof value))
            return;
        pp->data[i] = value;
    }
}

void Vector::checkSameSize(const Vector* another) const
{
    VEXAL_ASSERT(size() == another->size());
}

}  // namespace vexal
