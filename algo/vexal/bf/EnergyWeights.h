#pragma once

#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"

namespace vexal {
class ComplexMatrix;
namespace bf {

// Weights shared by all bins: each output's full-band energy over the last
// `length` blocks, floored at 0.01, to the power -0.9.
class EnergyWeights {
public:
    EnergyWeights(int numouts, int length);
    EnergyWeights(const EnergyWeights&) = delete;
    EnergyWeights& operator=(const EnergyWeights&) = delete;

    // Adds the block's output energies to the ring and renews the weights.
    void push(const ComplexMatrix* out);
    const Vector* phi() const { return &weights; }

private:
    Matrix powers;
    int powpos = 0;
    Vector energies;
    Vector weights;
};

}  // namespace bf
}  // namespace vexal
