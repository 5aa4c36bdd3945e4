/*
 * Rejects suppressor settings and state sizes by raising errors under the caller's prefix, so
 * constructors can call it before they allocate.
 */
#include "vexal/ns/SuppressorLimits.h"

#include "vexal/util/Error.h"
#include "vexal/util/MemoryBudget.h"

namespace vexal {
namespace ns {

void checkSuppressorSettings(const char* prefix, int flen, int maxBlocks, float beta)
{
    if (flen < 0 || flen > maxBlocks)
        raiseError(prefix, "Filter length out of range (0 to %d blocks): %d", maxBlocks, flen);
    // The negated comparison also catches NaN, which a plain test for beta below zero would let
    // through.
    if (!(beta >= 0.0f))
        raiseError(prefix, "Negative Wiener parameter: %f", static_cast<double>(beta));
}

void checkSuppressorState(const char* prefix, int numchs, int numbins, int flen, double bytes)
{
    requireStateBudget(bytes, prefix, "ns_power too large for %d channels and %d bins: %d", numchs, numbins, flen);
}

}  // namespace ns
}  // namespace vexal
