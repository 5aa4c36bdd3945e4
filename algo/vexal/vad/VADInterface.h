#pragma once

#include <iosfwd>

namespace vexal {
class ComplexMatrix;
}

namespace vexal {
namespace vad {

// Voice activity: per-output, per-bin speech probability of the last block.
class VADInterface {
public:
    virtual ~VADInterface() {}
    virtual int numMics() const = 0;
    virtual int numOuts() const = 0;
    virtual int numBins() const = 0;
    virtual int delay() const = 0;
    // Degrees; 0 when the detector keeps no direction.
    virtual float look(int n) const = 0;
    virtual void setLook(int n, float azimuth) = 0;
    // kwlen points to one float (whole blocks); null selects the default length.
    virtual void lock(int n, const float* kwlen) = 0;
    virtual void unlock(int n) = 0;
    virtual void process(const ComplexMatrix* data) = 0;
    virtual float binProb(int n, int bin) const = 0;
    virtual void save(std::ostream& out) const = 0;
    virtual void load(std::istream& in) = 0;
};

}  // namespace vad
}  // namespace vexal
