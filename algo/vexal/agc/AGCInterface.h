#pragma once

#include <iosfwd>

namespace vexal {
namespace agc {

// Gain control on interleaved time-domain blocks of numChannels x blockSize
// samples; delay is in samples.
class AGCInterface {
public:
    virtual ~AGCInterface() {}
    virtual int numChannels() const = 0;
    virtual int blockSize() const = 0;
    virtual int delay() const = 0;
    // in and out may be the same array.
    virtual void process(const float* in, float* out) = 0;
    virtual void save(std::ostream& out) const = 0;
    virtual void load(std::istream& in) = 0;
};

}  // namespace agc
}  // namespace vexal
