/*
 * Turns a per-bin matrix product into filter taps and applies such taps along time, with a level
 * helper for gating. The taps are stored already conjugated, so applying them takes plain
 * multiplication and addition.
 */
#include "vexal/ns/WienerTaps.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Numeric.h"

namespace vexal {
namespace ns {

void wienerTaps(const ComplexTensor3* W, int col, float beta, Vector* traces, ComplexMatrix* taps)
{
    const int D = W->numRows();
    const int K = W->depth();
    VEXAL_ASSERT(taps->numRows() == D && taps->numColumns() == K && traces->size() == K);
    W->trace(traces);
    float* t = traces->data();
    for (int k = 0; k < K; ++k) {
        const float sum = beta + t[k];
        // With beta 1 and a trace of 3, s is 0.25, and an entry of 2 + 1i becomes the tap 0.5 -
        // 0.25i. The threshold avoids dividing by a sum near zero or below; a NaN sum also gives
        // 1.
        const float s = sum >= 1e-6f ? 1.0f / sum : 1.0f;
        for (int d = 0; d < D; ++d) {
            const Complex w = W->data()[d][col][k];
            taps->data()[d][k] = Complex{s * w.re, -(s * w.im)};
        }
    }
}

void applyTimeTaps(const ComplexTensor3* taps, const ComplexTensor3* stack, ComplexMatrix* out)
{
    const int L = taps->numRows();
    const int C = out->numRows();
    const int K = out->numColumns();
    VEXAL_ASSERT(stack->numRows() >= L && stack->numColumns() == C && taps->numColumns() == C);
    for (int c = 0; c < C; ++c) {
        Complex* y = out->data()[c];
        for (int k = 0; k < K; ++k) {
            Complex acc{0.0f, 0.0f};
            for (int l = 0; l < L; ++l)
                acc = complexAdd(acc, complexMultiply(taps->data()[l][c][k], stack->data()[l][c][k]));
            // The output may never exceed the newest input: squared magnitudes of 1.44 against 1.0
            // keep the input.
            const Complex newest = stack->data()[0][c][k];
            // A NaN or infinite sum is not within the limit either.
            y[k] = complexAbs2(acc) <= complexAbs2(newest) ? acc : newest;
        }
    }
}

float firstChannelEchoDb(const ComplexMatrix* echo)
{
    return powerToDb(BLAS::rowPower(echo, 0));
}

}  // namespace ns
}  // namespace vexal
