#pragma once

namespace vexal {
class ComplexMatrix;
}

namespace vexal {
namespace ns {

// The mask-model feature of one spectrum row: ln(|32768 x|^2 + 1) per bin.
void maskFeature(const ComplexMatrix* m, int row, float* out);

}  // namespace ns
}  // namespace vexal
