/*
 * Checks the microphone array geometry against closed-form values: conversion between angles and
 * coordinates, plane-wave delays, steering phases and assertion failures. A delay is minus the
 * projection of the element position on the source direction, divided by 340 m/s, and a steering
 * element is exp(-i 2 pi f delay). The steering test rebuilds both formulas in double from the
 * positions it reads back from the array.
 */
#include "vexal/blas/ComplexVector.h"
#include "vexal/ssl/Angles.h"
#include "vexal/ssl/Array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using vexal::ComplexVector;
using vexal::ssl::Array;

namespace {

// The engine's default geometry: six microphones on a 4.25 cm circle and one at the centre.
void placeDefaultSeven(Array* a)
{
    for (int m = 0; m < 6; ++m) {
        const double phi = m * M_PI / 3.0;
        a->setPosition(m, static_cast<float>(0.0425 * std::cos(phi)), static_cast<float>(0.0425 * std::sin(phi)),
                       0.0f);
    }
    a->setPosition(6, 0.0f, 0.0f, 0.0f);
}

TEST(Array, DirectionsMapToTheAxes)
{
    struct Case {
        float az, el, rg;
        float x, y, z;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},   {90.0f, 0.0f, 2.0f, 0.0f, 2.0f, 0.0f},
        {0.0f, 90.0f, 1.0f, 0.0f, 0.0f, 1.0f},  {180.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f},
        {-90.0f, -90.0f, 3.0f, 0.0f, 0.0f, -3.0f}, {45.0f, 0.0f, 1.0f, 0.70710677f, 0.70710677f, 0.0f},
    };
    for (const Case& c : cases) {
        float x, y, z;
        Array::sphericalToCartesian(c.az, c.el, c.rg, &x, &y, &z);
        EXPECT_NEAR(x, c.x, 1e-6f) << c.az << " " << c.el;
        EXPECT_NEAR(y, c.y, 1e-6f) << c.az << " " << c.el;
        EXPECT_NEAR(z, c.z, 1e-6f) << c.az << " " << c.el;
        float az, el, rg;
        Array::cartesianToSpherical(x, y, z, &az, &el, &rg);
        EXPECT_NEAR(rg, c.rg, 1e-6f);
        EXPECT_NEAR(el, c.el, 1e-4f);
        // At elevation 90 or -90 x and y vanish, so the azimuth cannot be recovered and is not
        // compared. Elsewhere angleDifference is used because 180 and -180 are the same direction.
        if (std::fabs(c.el) < 90.0f) {
            EXPECT_NEAR(vexal::ssl::angleDifference(az, c.az), 0.0f, 1e-4f) << c.az;
        }
    }
}

TEST(Array, ElementTowardTheSourceHearsItFirst)
{
    Array a(2);
    a.setPosition(0, 0.0f, -0.0525f, 0.0f);
    a.setPosition(1, 0.0f, 0.0525f, 0.0f);
    // Azimuth 90 points along +y, so element 0 at y = -0.0525 is farther from the source and hears
    // it 0.0525 / 340 = 0.154 ms after the origin would.
    EXPECT_FLOAT_EQ(a.propagationDelay(0, 90.0f, 0.0f), 0.0525f / 340.0f);
    EXPECT_FLOAT_EQ(a.propagationDelay(1, 90.0f, 0.0f), -0.0525f / 340.0f);
    EXPECT_NEAR(a.propagationDelay(0, 0.0f, 0.0f), 0.0f, 1e-9f);
    EXPECT_NEAR(a.distance(0, 1), 0.105f, 1e-7f);
}

TEST(Array, SteeringIsUnitPhaseOfTheDelay)
{
    Array a(7);
    placeDefaultSeven(&a);
    ComplexVector v(7);

    a.steering(30.0f, 0.0f, 0.0f, &v);
    for (int m = 0; m < 7; ++m) {
        // At 0 Hz the phase is zero whatever the delay. EXPECT_EQ treats 0 and -0 as equal, so the
        // sign of the zero is not tested.
        EXPECT_EQ(v.get(m).re, 1.0f);
        EXPECT_EQ(v.get(m).im, -0.0f);
    }

    for (float freq : {250.0f, 1000.0f, 3500.0f, 7950.0f}) {
        for (float az : {-150.0f, 0.0f, 75.0f, 180.0f}) {
            a.steering(az, 10.0f, freq, &v);
            for (int m = 0; m < 7; ++m) {
                float x, y, z;
                a.getPosition(m, &x, &y, &z);
                const double ar = az * M_PI / 180.0, er = 10.0 * M_PI / 180.0;
                // The minus sign makes elements nearer the source early. The 340 must agree with
                // the speed of sound used by Array, or the error grows with frequency.
                const double tau = -(x * std::cos(er) * std::cos(ar) + y * std::cos(er) * std::sin(ar)
                                     + z * std::sin(er)) / 340.0;
                const std::complex<double> want = std::exp(std::complex<double>(0.0, -2.0 * M_PI * freq * tau));
                EXPECT_NEAR(v.get(m).re, want.real(), 2e-5) << freq << " " << az << " " << m;
                EXPECT_NEAR(v.get(m).im, want.imag(), 2e-5) << freq << " " << az << " " << m;
            }
            // The centre element is the phase reference.
            EXPECT_EQ(v.get(6).re, 1.0f);
            EXPECT_EQ(v.get(6).im, -0.0f);
        }
    }
}

TEST(Array, OutOfRangeUseIsAProgrammingError)
{
    Array a(3);
    float x, y, z;
    // With three elements, index 3 is the first one out of range.
    EXPECT_DEATH(a.getPosition(3, &x, &y, &z), "Assertion failed: m>=0&&m<pp->numelements");
    EXPECT_DEATH(Array::sphericalToCartesian(181.0f, 0.0f, 1.0f, &x, &y, &z),
                 "Assertion failed: az>=-180.0&&az<=180.0");
    EXPECT_DEATH(Array(0), "Assertion failed: numelements>0");
}

}  // namespace
