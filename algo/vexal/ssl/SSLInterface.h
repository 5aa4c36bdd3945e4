#pragma once

#include <iosfwd>

namespace vexal {
class ComplexMatrix;
}

namespace vexal {
namespace ssl {

// Sound-source localisation: accumulates statistics per block, reports one
// direction of arrival per output.
class SSLInterface {
public:
    virtual ~SSLInterface() {}
    virtual int numMics() const = 0;
    virtual int numOuts() const = 0;
    virtual int numBins() const = 0;
    virtual int delay() const = 0;
    virtual void process(const ComplexMatrix* data) = 0;
    // Degrees. index and value may be null; when given, the member may store the
    // scan index of the chosen direction and the spectrum's value there.
    virtual float doa(int n, int* index, float* value) = 0;
    virtual void resetDoa() = 0;
    virtual void save(std::ostream& out) const = 0;
    virtual void load(std::istream& in) = 0;
};

}  // namespace ssl
}  // namespace vexal
