#pragma once

#include <iosfwd>

namespace vexal {
class Vector;
class ComplexMatrix;
class ComplexTensor3;
}  // namespace vexal

namespace vexal {
namespace bf {

// An adaptive parametric multichannel Wiener filter over one matrix of spectra
// per call: per output a target covariance and an inverse interference
// covariance per bin, each call's contribution weighted by the caller.
class PMWFCore {
public:
    virtual ~PMWFCore() {}
    virtual int numMics() const = 0;
    virtual int numOuts() const = 0;
    virtual int numBins() const = 0;
    // numOuts x numMics x numBins, stored conjugated; owned by the core.
    virtual ComplexTensor3* filter() = 0;
    // One weight per output for each covariance; datain numMics x numBins is
    // read; dataout (numOuts x numBins) is written when not null.
    virtual void process(const Vector* phitarget, const Vector* phiinterf, const ComplexMatrix* datain,
                         ComplexMatrix* dataout) = 0;
    virtual void save(std::ostream& out) const = 0;
    virtual void load(std::istream& in) = 0;
};

}  // namespace bf
}  // namespace vexal
