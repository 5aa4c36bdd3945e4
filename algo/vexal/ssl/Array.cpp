/*
 * Keeps element positions in one flat vector and turns a direction into delays and phases.
 * steering() calls propagationDelay() for each element, which gets a unit vector from
 * sphericalToCartesian() and projects the position onto it. Positions start at zero, so
 * setPosition() must come first: an element left at the origin has no delay in any direction.
 */
#include "vexal/ssl/Array.h"

#include "vexal/blas/ComplexVector.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Numeric.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace vexal {
namespace ssl {

namespace {

constexpr double kSpeedOfSound = 340.0;
constexpr double kRadToDeg = 180.0 / M_PI;

}  // namespace

struct ArrayPrivate {
    int numelements;
    std::vector<float> positions;  // x, y, z of element m at 3m, 3m + 1, 3m + 2
};

Array::Array(int numelements) : pp(nullptr)
{
    // Checked before the cast to size_t, which would turn a negative count into a huge one.
    VEXAL_ASSERT(numelements>0);
    pp = new ArrayPrivate{numelements, std::vector<float>(3 * static_cast<size_t>(numelements), 0.0f)};
}

Array::~Array()
{
    delete pp;
}

int Array::numElements() const
{
    return pp->numelements;
}

void Array::getPosition(int m, float* x, float* y, float* z) const
{
    VEXAL_ASSERT(m>=0&&m<pp->numelements);
    *x = pp->positions[3 * m];
    *y = pp->positions[3 * m + 1];
    *z = pp->positions[3 * m + 2];
}

void Array::setPosition(int m, float x, float y, float z)
{
    VEXAL_ASSERT(m>=0&&m<pp->numelements);
    pp->positions[3 * m] = x;
    pp->positions[3 * m + 1] = y;
    pp->positions[3 * m + 2] = z;
}

float Array::distance(int a, int b) const
{
    float xa, ya, za, xb, yb, zb;
    getPosition(a, &xa, &ya, &za);
    getPosition(b, &xb, &yb, &zb);
    const float dx = xa - xb;
    const float dy = ya - yb;
    const float dz = za - zb;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Angles must arrive already wrapped: an azimuth of 190 fails the assertion instead of being read
// as -170.
void Array::sphericalToCartesian(float az, float el, float rg, float* x, float* y, float* z)
{
    VEXAL_ASSERT(az>=-180.0&&az<=180.0);
    VEXAL_ASSERT(el>=-90.0&&el<=90.0);
    VEXAL_ASSERT(rg>=0.0);
    const float a = degToRad(az);
    const float e = degToRad(el);
    *x = std::cos(e) * rg * std::cos(a);
    *y = std::cos(e) * rg * std::sin(a);
    *z = std::sin(e) * rg;
}

void Array::cartesianToSpherical(float x, float y, float z, float* az, float* el, float* rg)
{
    // Never negative, so atan2 keeps the elevation within [-90, 90], and a point on the z axis
    // needs no division by zero.
    const float horizontal = std::sqrt(x * x + y * y);
    *az = static_cast<float>(std::atan2(y, x) * kRadToDeg);
    *el = static_cast<float>(std::atan2(z, horizontal) * kRadToDeg);
    *rg = std::sqrt(x * x + y * y + z * z);
}

float Array::propagationDelay(int m, float az, float el) const
{
    float px, py, pz, ux, uy, uz;
    getPosition(m, &px, &py, &pz);
    sphericalToCartesian(az, el, 1.0f, &ux, &uy, &uz);
    const float dot = px * ux + py * uy + pz * uz;
    // An element at x = 0.34 with the source at azimuth 0 gives -0.34 / 340 = -0.001 s.
    return static_cast<float>(-static_cast<double>(dot) / kSpeedOfSound);
}

void Array::steering(float az, float el, float freq, ComplexVector* out) const
{
    // The caller sizes the vector; it is not resized here.
    VEXAL_ASSERT(out->size() == pp->numelements);
    Complex* v = out->data();
    for (int m = 0; m < pp->numelements; ++m) {
        const double tau = propagationDelay(m, az, el);
        // With a delay of -0.001 s at 250 Hz, phi is -pi/2 and the entry becomes about 0 + 1j.
        const float phi = static_cast<float>(2.0 * M_PI * static_cast<double>(freq) * tau);
        v[m] = Complex{std::cos(phi), -std::sin(phi)};
    }
}

void Array::print() const
{
    for (int m = 0; m < pp->numelements; ++m)
        std::printf("%f %f %f\n", pp->positions[3 * m], pp->positions[3 * m + 1], pp->positions[3 * m + 2]);
}

}  // namespace ssl
}  // namespace vexal
