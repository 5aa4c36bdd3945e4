#pragma once

namespace vexal {
namespace sio {

// Delivers interleaved float samples in [-1, 1], one at a time, channel index fastest.
class SignalSource {
public:
    virtual ~SignalSource();
    virtual int numChannels() const = 0;
    virtual void close() = 0;
    // The next sample; false when none is left.
    virtual bool readSample(float& x) = 0;
    // Whether a non-finite sample of the channel was read (and replaced) so far.
    virtual bool nonFiniteInChannel(int) const { return false; }

    // Reads up to nframes whole frames and returns how many it read; the samples
    // of a partial last frame are stored but not counted.
    int read(float* frames, int nframes);
};

}  // namespace sio
}  // namespace vexal
