#pragma once

#include <iosfwd>

namespace vexal {
class ComplexMatrix;
}

namespace vexal {
namespace pf {

// Post-filtering of numChannels x numBins blocks, in place.
class PFInterface {
public:
    virtual ~PFInterface() {}
    virtual int numChannels() const = 0;
    virtual int numBins() const = 0;
    virtual int delay() const = 0;
    virtual void process(ComplexMatrix* data) = 0;
    // kwlen points to one float (whole blocks); null selects the default length.
    virtual void lock(int n, const float* kwlen) = 0;
    virtual void unlock(int n) = 0;
    virtual void save(std::ostream& out) const = 0;
    virtual void load(std::istream& in) = 0;
};

}  // namespace pf
}  // namespace vexal
