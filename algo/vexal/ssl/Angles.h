#pragma once

namespace vexal {
namespace ssl {

// Azimuth wrapped into [-180, 180] degrees; -180 and 180 both stay as they are.
float wrapDegrees(float x);
// wrapDegrees(wrapDegrees(a) - wrapDegrees(b)).
float angleDifference(float a, float b);

}  // namespace ssl
}  // namespace vexal
