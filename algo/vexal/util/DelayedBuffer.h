#pragma once

namespace vexal {

struct DelayedBufferPrivate;

// Multichannel delay line of whole frames; the delay can change while it runs,
// up to the capacity given at construction.
class DelayedBuffer {
public:
    DelayedBuffer(int numchs, int capacity);
    ~DelayedBuffer();
    DelayedBuffer(const DelayedBuffer&) = delete;
    DelayedBuffer& operator=(const DelayedBuffer&) = delete;

    int capacity() const;
    // A longer delay inserts zero frames, a shorter one drops the oldest held frames.
    void setDelay(int delay);
    // Stores one frame of numchs samples and writes the frame given delay calls
    // earlier; in may equal out.
    void process(const float* in, float* out);

private:
    DelayedBufferPrivate* pp;
};

}  // namespace vexal
