#pragma once

namespace vexal {
class ComplexVector;
}

namespace vexal {
namespace ssl {

struct ArrayPrivate;

// Microphone positions (metres) and far-field steering vectors. Azimuth 0 points
// along +x, 90 along +y; elevation 90 along +z.
class Array {
public:
    explicit Array(int numelements);
    ~Array();
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    int numElements() const;
    void getPosition(int m, float* x, float* y, float* z) const;
    void setPosition(int m, float x, float y, float z);
    float distance(int a, int b) const;

    static void sphericalToCartesian(float az, float el, float rg, float* x, float* y, float* z);
    static void cartesianToSpherical(float x, float y, float z, float* az, float* el, float* rg);

    // Seconds by which the wave from (az, el) reaches element m after the origin;
    // negative for an element lying toward the source.
    float propagationDelay(int m, float az, float el) const;
    // out[m] = exp(-j 2 pi freq delay_m), not normalised.
    void steering(float az, float el, float freq, ComplexVector* out) const;

    // Every position as "x y z", one line each, on standard output.
    void print() const;

private:
    ArrayPrivate* pp;
};

}  // namespace ssl
}  // namespace vexal
