#pragma once

#include <iosfwd>

namespace vexal {
class ComplexMatrix;
class ComplexTensor3;
}

namespace vexal {
namespace bf {

// Beamforming: numMics x numBins in, numOuts x numBins out.
class BFInterface {
public:
    virtual ~BFInterface() {}
    virtual int numMics() const = 0;
    virtual int numOuts() const = 0;
    virtual int numBins() const = 0;
    virtual int delay() const = 0;
    // kwlen points to one float (whole blocks); null selects the default length.
    virtual void lock(int n, const float* kwlen) = 0;
    virtual void unlock(int n) = 0;
    // Degrees; 0 when the beamformer keeps no direction.
    virtual float look(int n) const = 0;
    virtual void setLook(int n, float azimuth) = 0;
    // in and out are distinct matrices.
    virtual void process(const ComplexMatrix* in, ComplexMatrix* out) = 0;
    // numMics x numOuts x numBins steering data of the current filters, or null;
    // the beamformer keeps ownership.
    virtual ComplexTensor3* sslData() = 0;
    virtual void save(std::ostream& out) const = 0;
    virtual void load(std::istream& in) = 0;
};

}  // namespace bf
}  // namespace vexal
