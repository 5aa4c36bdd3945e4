#pragma once

#include <iosfwd>

namespace vexal {
struct Params;
}

namespace vexal {
namespace mode {

struct AGCAlgorithmPrivate;

// Gain-control stage on numouts interleaved channels of one output block.
class AGCAlgorithm {
public:
    explicit AGCAlgorithm(const Params* params);
    ~AGCAlgorithm();
    AGCAlgorithm(const AGCAlgorithm&) = delete;
    AGCAlgorithm& operator=(const AGCAlgorithm&) = delete;

    int numChannels() const;
    int blockSize() const;
    // Samples.
    int delay() const;
    // in and out may be the same array.
    void process(const float* in, float* out);
    void save(std::ostream& out) const;
    void load(std::istream& in);

private:
    AGCAlgorithmPrivate* pp;
};

}  // namespace mode
}  // namespace vexal
