#pragma once

#include <iosfwd>

namespace vexal {
class ComplexMatrix;
}

namespace vexal {
namespace aec {

// Echo cancellation: microphone and reference spectra in, near-end and echo
// estimate out. Blocks are channels x bins; delay is in blocks.
class AECInterface {
public:
    virtual ~AECInterface() {}
    virtual int numMics() const = 0;
    virtual int numRefs() const = 0;
    virtual int numBins() const = 0;
    virtual int delay() const = 0;
    // ref is null when the engine has no references.
    virtual void process(const ComplexMatrix* mic, const ComplexMatrix* ref, ComplexMatrix* nearend,
                         ComplexMatrix* echo) = 0;
    virtual void save(std::ostream& out) const = 0;
    virtual void load(std::istream& in) = 0;
};

}  // namespace aec
}  // namespace vexal
