/*
 * Wraps degrees with fmod and at most one turn of correction: 270 gives -90, and the difference of
 * 170 and -170 gives -20.
 */
#include "vexal/ssl/Angles.h"

#include <cmath>

namespace vexal {
namespace ssl {

float wrapDegrees(float x)
{
    float r = std::fmod(x, 360.0f);
    if (static_cast<double>(r) < -180.0)
        r += 360.0f;
    else if (static_cast<double>(r) > 180.0)
        r -= 360.0f;
    return r;
}

float angleDifference(float a, float b)
{
    return wrapDegrees(wrapDegrees(a) - wrapDegrees(b));
}

}  // namespace ssl
}  // namespace vexal
