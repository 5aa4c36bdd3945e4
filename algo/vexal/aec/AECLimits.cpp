/*
 * Bounds two things for the cancellers: the filter length asked for, and the size of a residual
 * bin against its microphone bin.
 */
#include "vexal/aec/AECLimits.h"

#include "vexal/util/Error.h"

namespace vexal {
namespace aec {

void checkFilterLength(const char* prefix, int aflen)
{
    if (aflen < 0 || aflen > kMaxFilterBlocks)
        raiseError(prefix, "Filter length out of range (0 to %d blocks): %d", kMaxFilterBlocks, aflen);
}

}  // namespace aec
}  // namespace vexal

#include "vexal/blas/ComplexMatrix.h"

#include <cmath>

namespace vexal {
namespace aec {

void guardOutput(const ComplexMatrix* mic, ComplexMatrix* nearend)
{
    mic->checkSameSize(nearend);
    for (int i = 0; i < mic->numRows(); ++i) {
        const Complex* m = mic->data()[i];
        Complex* n = nearend->data()[i];
        // |re| + |im| is not the modulus: a residual of 2+2i (sum 4) is replaced by a microphone
        // value of 3+0i (sum 3), though its modulus is about 2.83.
        for (int k = 0; k < mic->numColumns(); ++k)
            if (std::fabs(n[k].re) + std::fabs(n[k].im) > std::fabs(m[k].re) + std::fabs(m[k].im))
                n[k] = m[k];
    }
}

}  // namespace aec
}  // namespace vexal
