#pragma once

#include <iosfwd>

namespace vexal {
class ComplexMatrix;
class ComplexTensor3;
}

namespace vexal {
namespace aec {

// Per-point echo filter from the references to the microphones, learnt by
// weighted least squares with forgetting. echo(:, f) = filter slice f x ref(:, f).
class AECCore {
public:
    virtual ~AECCore() {}
    virtual int numMics() const = 0;
    virtual int numRefs() const = 0;
    virtual int numBins() const = 0;
    // numMics x numRefs x numBins, owned by the core.
    virtual ComplexTensor3* filter() = 0;
    // ref may be changed in place; nearend and echo receive the residual and
    // the echo estimate of the filter learnt up to the previous call.
    virtual void process(const ComplexMatrix* mic, ComplexMatrix* ref, ComplexMatrix* nearend, ComplexMatrix* echo) = 0;
    virtual void save(std::ostream& out) const = 0;
    virtual void load(std::istream& in) = 0;
};

// The steps every core starts with: the echo estimate of the current filter,
// the residual, and the residual limited to the microphone where it is larger.
void estimateEcho(const ComplexTensor3* filter, const ComplexMatrix* mic, const ComplexMatrix* ref,
                  ComplexMatrix* nearend, ComplexMatrix* echo);

// Auxiliary-function weights: (1 - forget) (residual energy + 0.01)^-0.9, the
// energy summed over the microphones per point (perbin) or over the block.
void residualWeights(const ComplexMatrix* nearend, const float* forget, bool perbin, float* weight);

}  // namespace aec
}  // namespace vexal
