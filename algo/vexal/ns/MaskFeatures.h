#pragma once

#include <memory>
#include <vector>

namespace vexal {
class ComplexMatrix;
namespace ns {
class MaskPredictor;
}
}

namespace vexal {
namespace ns {

// The mask-model feature of one spectrum row: ln(|32768 x|^2 + 1) per bin.
void maskFeature(const ComplexMatrix* m, int row, float* out);

// Hands each channel's predictor its feature vector: the features of its echo
// row, of every reference row and of its near-end row, in that order
// (features holds 160 x (numrefs + 2) values).
void feedMaskPredictors(const ComplexMatrix* nearend, const ComplexMatrix* ref, const ComplexMatrix* echo,
                        float* features, const std::vector<std::unique_ptr<MaskPredictor>>& predictors);

}  // namespace ns
}  // namespace vexal
