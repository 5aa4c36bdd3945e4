#pragma once

#include <iosfwd>

namespace vexal {
class ComplexMatrix;
}

namespace vexal {
namespace ns {

// Noise and residual-echo suppression of numChannels x numBins blocks, in place.
class NSInterface {
public:
    virtual ~NSInterface() {}
    virtual int numChannels() const = 0;
    virtual int numRefs() const = 0;
    virtual int numBins() const = 0;
    virtual int delay() const = 0;
    // kwlen points to one float (whole blocks); null selects the default length.
    virtual void lock(int n, const float* kwlen) = 0;
    virtual void unlock(int n) = 0;
    // ref (numRefs rows, or null) and echo (numChannels rows) are already lined
    // up with nearend.
    virtual void process(ComplexMatrix* nearend, const ComplexMatrix* ref, const ComplexMatrix* echo) = 0;
    virtual void save(std::ostream& out) const = 0;
    virtual void load(std::istream& in) = 0;
};

}  // namespace ns
}  // namespace vexal
