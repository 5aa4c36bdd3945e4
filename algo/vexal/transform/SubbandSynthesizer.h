#pragma once

#include <iosfwd>

namespace vexal {
class Matrix;
class ComplexMatrix;

namespace transform {

// Turns channels x bins subband values back into one block of channels x hop samples.
class SubbandSynthesizer {
public:
    virtual ~SubbandSynthesizer() = default;
    virtual int numChannels() const = 0;
    virtual int blockSize() const = 0;
    virtual int numBins() const = 0;
    virtual int delay() const = 0;
    virtual void synthesize(ComplexMatrix* input, Matrix* output) = 0;
    virtual void save(std::ostream& out) const = 0;
    virtual void load(std::istream& in) = 0;
};

}  // namespace transform
}  // namespace vexal
