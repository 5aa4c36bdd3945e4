#pragma once

namespace vexal {

class Vector;
class ComplexVector;

namespace transform {

// A Fourier transform back end of one fixed length: forward transforms use the
// negative exponent unscaled, inverse transforms carry the full 1/n.
class FFTInterface {
public:
    virtual ~FFTInterface() = default;
    virtual const char* name() const = 0;
    virtual int fftSize() const = 0;
    virtual void realForward(const vexal::Vector* x, vexal::ComplexVector* fx) = 0;
    virtual void realInverse(const vexal::ComplexVector* fx, vexal::Vector* x) = 0;
    virtual void complexForward(const vexal::ComplexVector* x, vexal::ComplexVector* fx) = 0;
    virtual void complexInverse(const vexal::ComplexVector* fx, vexal::ComplexVector* x) = 0;
};

}  // namespace transform
}  // namespace vexal
