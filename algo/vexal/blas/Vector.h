#pragma once

#include <iosfwd>

namespace vexal {

struct VectorPrivate;

// Float32 vector stored in zero-filled groups of four; either owns its block or
// views storage it does not own (noalloc, setData).
class Vector {
public:
    explicit Vector(int size);
    Vector(int size, bool noalloc);
    ~Vector();
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;

    int size() const;
    float* data();
    const float* data() const;
    void setData(float* p);

    float get(int idx) const;
    void set(int idx, float value);
    void fill(float value);
    void shiftLeft(float value);

    void write(std::ostream& out) const;
    void read(std::istream& in);

    void checkSameSize(const Vector* another) const;

private:
    VectorPrivate* pp;
};

}  // namespace vexal
