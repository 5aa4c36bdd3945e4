#pragma once

#include <iosfwd>

namespace vexal {
class ComplexMatrix;
}

namespace vexal {
namespace dr {

// Dereverberation of numChannels x numBins blocks, in place.
class DRInterface {
public:
    virtual ~DRInterface() {}
    virtual int numChannels() const = 0;
    virtual int numBins() const = 0;
    virtual int delay() const = 0;
    virtual void process(ComplexMatrix* data) = 0;
    virtual void save(std::ostream& out) const = 0;
    virtual void load(std::istream& in) = 0;
};

}  // namespace dr
}  // namespace vexal
