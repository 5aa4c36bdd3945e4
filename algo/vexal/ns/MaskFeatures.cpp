#include "vexal/ns/MaskFeatures.h"

#include "vexal/blas/ComplexMatrix.h"

#include <cmath>

namespace vexal {
namespace ns {

void maskFeature(const ComplexMatrix* m, int row, float* out)
{
    const Complex* x = m->data()[row];
    for (int k = 0; k < m->numColumns(); ++k) {
        const Complex s{32768.0f * x[k].re, 32768.0f * x[k].im};
        out[k] = std::log(complexAbs2(s) + 1.0f);
    }
}

}  // namespace ns
}  // namespace vexal
