/*
 * Writes log-power features into one buffer shared by the channels: the reference part is filled
 * once, then each channel overwrites the echo and near-end parts right before its predictor is
 * fed.
 */
#include "vexal/ns/MaskFeatures.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/ns/MaskPredictor.h"

#include <cmath>

namespace vexal {
namespace ns {

void maskFeature(const ComplexMatrix* m, int row, float* out)
{
    const Complex* x = m->data()[row];
    for (int k = 0; k < m->numColumns(); ++k) {
        const Complex s{32768.0f * x[k].re, 32768.0f * x[k].im};
        // Adding 1 makes a silent bin give ln 1 = 0 instead of minus infinity.
        out[k] = std::log(complexAbs2(s) + 1.0f);
    }
}

void feedMaskPredictors(const ComplexMatrix* nearend, const ComplexMatrix* ref, const ComplexMatrix* echo,
                        float* features, const std::vector<std::unique_ptr<MaskPredictor>>& predictors)
{
    const int K = nearend->numColumns();
    const int R = ref->numRows();
    // With K = 160 and R = 2, references start at 160 and 320, the near end at 480.
    for (int r = 0; r < R; ++r)
        maskFeature(ref, r, features + static_cast<size_t>(K) * (1 + r));
    for (int c = 0; c < nearend->numRows(); ++c) {
        maskFeature(echo, c, features);
        maskFeature(nearend, c, features + static_cast<size_t>(K) * (1 + R));
        predictors[c]->feed(features);
    }
}

}  // namespace ns
}  // namespace vexal
