#include "vexal/util/DelayedBuffer.h"

#include "vexal/util/Assert.h"

#include <cstring>

namespace vexal {

struct DelayedBufferPrivate {
    int numchs;
    int capacity;
    int delay;
    float* ring;     // (capacity + 1) frames; the first delay + 1 form the active ring
    float* scratch;  // capacity frames, used while the delay changes
    int pos;         // frame written next, 0 .. delay
};

DelayedBuffer::DelayedBuffer(int numchs, int capacity)
{
    VEXAL_ASSERT(numchs>0);
    VEXAL_ASSERT(capacity>0);
    pp = new DelayedBufferPrivate;
    pp->numchs = numchs;
    pp->capacity = capacity;
    pp->delay = 0;
    pp->ring = new float[static_cast<size_t>(numchs) * (capacity + 1)]();
    pp->scratch = new float[static_cast<size_t>(numchs) * capacity]();
    pp->pos = 0;
}

DelayedBuffer::~DelayedBuffer()
{
    delete[] pp->ring;
    delete[] pp->scratch;
    delete pp;
}

int DelayedBuffer::capacity() const { return pp->capacity; }

void DelayedBuffer::setDelay(int delay)
{
    VEXAL_ASSERT(delay>=0&&delay<=pp->capacity);
    const int last = pp->delay;
    if (delay == last)
        return;
    const size_t fb = sizeof(float) * pp->numchs;  // bytes per frame
    char* ring = reinterpret_cast<char*>(pp->ring);
    if (pp->pos != last) {
        // Rotate the active ring so that the oldest held frame comes first and
        // frame last is the one written next.
        const int tail = last - pp->pos;  // frames pos + 1 .. last
        std::memcpy(pp->scratch, ring + (pp->pos + 1) * fb, tail * fb);
        std::memmove(ring + tail * fb, ring, (pp->pos + 1) * fb);
        std::memcpy(ring, pp->scratch, tail * fb);
        pp->pos = last;
    }
    if (delay > last) {
        std::memset(ring + (last + 1) * fb, 0, (delay - last) * fb);
    } else {
        std::memmove(ring, ring + (last - delay) * fb, (delay + 1) * fb);
        pp->pos = delay;
    }
    pp->delay = delay;
}

void DelayedBuffer::process(const float* in, float* out)
{
    const int n = pp->numchs;
    float* w = pp->ring + static_cast<size_t>(pp->pos) * n;
    std::memmove(w, in, sizeof(float) * n);
    const int next = pp->pos + 1 == pp->delay + 1 ? 0 : pp->pos + 1;
    std::memmove(out, pp->ring + static_cast<size_t>(next) * n, sizeof(float) * n);
    pp->pos = next;
}

}  // namespace vexal
