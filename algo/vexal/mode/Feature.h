#pragma once

namespace vexal {
class ComplexMatrix;
class Matrix;
namespace mode {

// A training feature extractor: one output block per analysed input block.
class Feature {
public:
    virtual ~Feature() {}
    virtual int numMics() const = 0;
    virtual int numRefs() const = 0;
    // Channels of the output block.
    virtual int numOuts() const = 0;
    virtual int numBins() const = 0;
    // Frames of the output block.
    virtual int outputBlockSize() const = 0;
    // Output frames.
    virtual int delay() const = 0;
    // datain: (numMics + numRefs) x numBins, microphones first. out, when given,
    // receives numOuts interleaved channels of outputBlockSize frames.
    virtual void extract(const ComplexMatrix* datain, float* out) = 0;
    virtual ComplexMatrix* complexOutput() = 0;
    virtual Matrix* realOutput() = 0;
};

}  // namespace mode
}  // namespace vexal
