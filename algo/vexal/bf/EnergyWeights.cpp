/*
 * Turns each block's output powers into one weight per output, from a ring of recent blocks that
 * push() overwrites oldest first.
 */
#include "vexal/bf/EnergyWeights.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"

#include <cmath>

namespace vexal {
namespace bf {

EnergyWeights::EnergyWeights(int numouts, int length)
    : powers(numouts, length), energies(numouts), weights(numouts)
{
}

void EnergyWeights::push(const ComplexMatrix* out)
{
    const int numouts = powers.numRows(), length = powers.numColumns();
    BLAS::rowPowers(out, &energies);
    for (int i = 0; i < numouts; ++i)
        powers.set(i, powpos, energies.get(i));
    powpos = (powpos + 1) % length;
    for (int i = 0; i < numouts; ++i) {
        float v = 0.0f;
        for (int t = 0; t < length; ++t)
            v = v + powers.get(i, t);
        // The negated test also floors a NaN sum; the floor caps a weight at 0.01^-0.9, about
        // 63.1.
        if (!(v >= 0.01f))
            v = 0.01f;
        // Louder outputs get smaller weights, because the exponent is negative.
        weights.set(i, static_cast<float>(std::pow(static_cast<double>(v), -0.9)));
    }
}

}  // namespace bf
}  // namespace vexal
