#pragma once

#include <iosfwd>

namespace vexal {
class Matrix;
class ComplexMatrix;

namespace transform {

// Turns one block of channels x hop samples into channels x bins subband values.
class SubbandAnalyzer {
public:
    virtual ~SubbandAnalyzer() = default;
    virtual int numChannels() const = 0;
    virtual int blockSize() const = 0;
    virtual int numBins() const = 0;
    virtual int freqToBin(float fs, float f) const = 0;
    virtual float binToFreq(float fs, int fi) const = 0;
    virtual void analyze(const Matrix* input, ComplexMatrix* output) = 0;
    virtual void save(std::ostream& out) const = 0;
    virtual void load(std::istream& in) = 0;
};

}  // namespace transform
}  // namespace vexal
