#pragma once

namespace vexal {
namespace sio {

// Accepts interleaved float samples in [-1, 1], one at a time, channel index fastest.
class SignalSink {
public:
    virtual ~SignalSink();
    virtual int numChannels() const = 0;
    virtual void flush() = 0;
    virtual void close() = 0;
    virtual void writeSample(float x) = 0;

    // Writes nframes frames of numChannels() samples each.
    void write(const float* frames, int nframes);
};

}  // namespace sio
}  // namespace vexal
