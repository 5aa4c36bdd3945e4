/*
 * Stores all channels until flush(), then forwards only the loudest one to a mono sink.
 * writeSample() fills a linked list of chunks and adds each magnitude to its channel's sum;
 * flush() picks the channel, replays it from the first chunk on and clears the counts. The chunks
 * are kept for reuse until destruction. close() forwards nothing that is stored, so flush() has to
 * come first.
 */
#include "vexal/sio/PoolingSink.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"

#include <cmath>

namespace vexal {
namespace sio {

namespace {

const int kChunkFrames = 20000;

struct Chunk {
    int numchs;
    int capacity;
    // Channel index inside the frame being filled; filled counts complete frames only.
    int position;
    int filled;
    float* samples;
    Chunk* next;
};

Chunk* newChunk(int numchs)
{
    auto* c = new Chunk();
    c->numchs = numchs;
    c->capacity = kChunkFrames;
    c->position = 0;
    c->filled = 0;
    c->samples = new float[static_cast<size_t>(numchs) * kChunkFrames]();
    c->next = nullptr;
    return c;
}

}  // namespace

struct PoolingSinkPrivate {
    int numchs;
    int channel;
    SignalSink* next;
    Vector* sums;
    Chunk* first;
    Chunk* current;
};

PoolingSink::PoolingSink(int numchs, SignalSink* next)
{
    VEXAL_ASSERT(numchs >= 1);
    VEXAL_ASSERT(next->numChannels() == 1);
    pp = new PoolingSinkPrivate();
    pp->numchs = numchs;
    pp->channel = 0;
    pp->next = next;
    pp->sums = new Vector(numchs);
    pp->first = newChunk(numchs);
    pp->current = pp->first;
}

PoolingSink::~PoolingSink()
{
    for (Chunk* c = pp->first; c;) {
        Chunk* after = c->next;
        delete[] c->samples;
        delete c;
        c = after;
    }
    delete pp->sums;
    delete pp;
}

int PoolingSink::numChannels() const
{
    return pp->numchs;
}

void PoolingSink::writeSample(float x)
{
    Chunk* c = pp->current;
    // Checked when a sample arrives, so a chunk that is exactly full allocates no successor until
    // one is needed. After a flush, chunks already in the list are reused.
    if (c->filled == c->capacity) {
        if (!c->next)
            c->next = newChunk(pp->numchs);
        c = c->next;
        pp->current = c;
    }
    c->samples[static_cast<size_t>(c->filled) * c->numchs + c->position] = x;
    if (++c->position == c->numchs) {
        c->position = 0;
        c->filled++;
    }
    pp->sums->data()[pp->channel] += std::fabs(x);
    if (++pp->channel == pp->numchs)
        pp->channel = 0;
}

void PoolingSink::flush()
{
    int loudest = -1;
    // Frames (0.1, -0.5) and (0.2, 0.3) give sums 0.3 and 0.8, so channel 1 is chosen and -0.5,
    // 0.3 are forwarded.
    BLAS::max(pp->sums, &loudest, nullptr);
    // No sum above the lowest float (all NaN): there is no loudest channel, keep the first.
    if (loudest < 0)
        loudest = 0;
    // Each flush starts a new comparison; earlier segments do not influence the next choice.
    pp->sums->fill(0.0f);
    for (Chunk* c = pp->first; c; c = c->next) {
        for (int n = 0; n < c->filled; n++)
            pp->next->writeSample(c->samples[static_cast<size_t>(n) * c->numchs + loudest]);
        c->filled = 0;
        c->position = 0;
    }
    pp->current = pp->first;
    pp->next->flush();
}

void PoolingSink::close()
{
    pp->next->close();
}

}  // namespace sio
}  // namespace vexal
