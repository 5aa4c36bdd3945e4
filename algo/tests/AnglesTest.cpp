/*
 * Checks with tables that wrapping brings azimuths into [-180, 180] degrees and that the
 * difference of two azimuths is signed and takes the short way round, also for inputs more than a
 * turn away.
 */
#include "vexal/ssl/Angles.h"

#include <gtest/gtest.h>

using vexal::ssl::angleDifference;
using vexal::ssl::wrapDegrees;

namespace {

TEST(Angles, WrapKeepsAzimuthsWithinHalfCircles)
{
    struct Case {
        float in;
        float out;
    };
    // Both ends of the range are kept, by the side the input comes from: 540 - 360 = 180, but -540
    // + 360 = -180.
    const Case cases[] = {
        {0.0f, 0.0f},     {180.0f, 180.0f},   {-180.0f, -180.0f}, {540.0f, 180.0f},   {-540.0f, -180.0f},
        {190.0f, -170.0f}, {-190.0f, 170.0f}, {360.0f, 0.0f},     {365.0f, 5.0f},     {-725.0f, -5.0f},
        {179.5f, 179.5f},  {400.0f, 40.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(wrapDegrees(c.in), c.out) << c.in;
}

TEST(Angles, DifferenceTakesTheShortWayAcrossTheSeam)
{
    struct Case {
        float a;
        float b;
        float diff;
    };
    // 170 - (-170) = 340 wraps to -20.
    const Case cases[] = {
        {170.0f, -170.0f, -20.0f}, {-170.0f, 170.0f, 20.0f}, {60.0f, 40.0f, 20.0f},
        {0.0f, 400.0f, -40.0f},    {720.0f, 10.0f, -10.0f},  {90.0f, -90.0f, 180.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(angleDifference(c.a, c.b), c.diff) << c.a << " - " << c.b;
}

}  // namespace
