#include "vexal/ns/SuppressorLimits.h"

#include "vexal/util/Error.h"

namespace vexal {
namespace ns {

void checkSuppressorSettings(const char* prefix, int flen, int maxBlocks, float beta)
{
    if (flen < 0 || flen > maxBlocks)
        raiseError(prefix, "Filter length out of range (0 to %d blocks): %d", maxBlocks, flen);
    if (!(beta >= 0.0f))
        raiseError(prefix, "Negative Wiener parameter: %f", static_cast<double>(beta));
}

}  // namespace ns
}  // namespace vexal
