/*
 * Gives the echo cores their common opening steps: the residual left by the current filter and,
 * from its energy, the weight a block gets in the statistics, so that a loud residual counts for
 * less.
 */
#include "vexal/aec/AECCore.h"

#include "vexal/aec/AECLimits.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/util/Assert.h"

#include <cmath>

namespace vexal {
namespace aec {

void estimateEcho(const ComplexTensor3* filter, const ComplexMatrix* mic, const ComplexMatrix* ref,
                  ComplexMatrix* nearend, ComplexMatrix* echo)
{
    VEXAL_ASSERT(mic->numRows() == filter->numRows() && mic->numColumns() == filter->depth());
    VEXAL_ASSERT(ref->numRows() == filter->numColumns() && ref->numColumns() == filter->depth());
    VEXAL_ASSERT(nearend->numRows() == filter->numRows() && nearend->numColumns() == filter->depth());
    VEXAL_ASSERT(echo->numRows() == filter->numRows() && echo->numColumns() == filter->depth());
    BLAS::multiplyBins(filter, ref, echo);
    BLAS::subtract(mic, echo, nearend);
    // Only nearend is limited; echo keeps the raw estimate, so at replaced points mic - echo
    // differs from nearend.
    guardOutput(mic, nearend);
}

void residualWeights(const ComplexMatrix* nearend, const float* forget, bool perbin, float* weight)
{
    const int M = nearend->numRows();
    const int F = nearend->numColumns();
    if (perbin) {
        for (int f = 0; f < F; ++f) {
            float e = 0.0f;
            for (int i = 0; i < M; ++i)
                e += nearend->abs2(i, f);
            // With forget 0.99, a residual energy of 0.99 gives 0.01 x 1^-0.9 = 0.01, while an
            // energy of 99.99 gives about 0.00016.
            weight[f] = (1.0f - forget[f]) * std::pow(e + 0.01f, -0.9f);
        }
        return;
    }
    const float w = (1.0f - forget[0]) * std::pow(BLAS::power(nearend) + 0.01f, -0.9f);
    for (int f = 0; f < F; ++f)
        weight[f] = w;
}

}  // namespace aec
}  // namespace vexal
