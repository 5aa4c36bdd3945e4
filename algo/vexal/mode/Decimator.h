#pragma once

namespace vexal {
namespace mode {

struct DecimatorPrivate;

// Brings interleaved input at 16, 32 or 48 kHz down to 16 kHz; the filter state
// carries over between calls.
class Decimator {
public:
    Decimator(int numchs, int fsin);
    ~Decimator();
    Decimator(const Decimator&) = delete;
    Decimator& operator=(const Decimator&) = delete;

    int numChannels() const;
    int decimationFactor() const;
    // Writes numframes / factor frames; out may be in.
    void process(const float* in, float* out, int numframes);

private:
    DecimatorPrivate* pp;
};

}  // namespace mode
}  // namespace vexal
