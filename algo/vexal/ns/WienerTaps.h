#pragma once

namespace vexal {
class ComplexMatrix;
class ComplexTensor3;
class Vector;
}

namespace vexal {
namespace ns {

// Parametric Wiener taps from W (D x D x bins): per bin s = 1 / (beta + trace W)
// when that sum is at least 1e-6, else 1, and taps(d, k) = conj(s W(d, col, k)).
// traces is scratch of one value per bin; taps is D x bins.
void wienerTaps(const ComplexTensor3* W, int col, float beta, Vector* traces, ComplexMatrix* taps);

// Filters every channel along its stacked blocks: out(c, k) = sum over l of
// taps(l, c, k) stack(l, c, k); where that is louder than the newest block's
// value stack(0, c, k), or not finite, the newest value is kept.
void applyTimeTaps(const ComplexTensor3* taps, const ComplexTensor3* stack, ComplexMatrix* out);

// Power of row 0 of echo in dB: the level that gates the suppressors.
float firstChannelEchoDb(const ComplexMatrix* echo);

}  // namespace ns
}  // namespace vexal
