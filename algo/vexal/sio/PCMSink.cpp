/*
 * Converts float samples to integers of the chosen depth and writes them to a file in groups of
 * 160 frames. writeSample() converts straight into a byte buffer, which writeBuffer() empties when
 * it is full or when flush() is called. close() only closes the stream, so samples still in the
 * buffer need a flush() first.
 */
#include "vexal/sio/PCMSink.h"

#include "vexal/util/Assert.h"
#include "vexal/util/Conversions.h"
#include "vexal/util/Error.h"

#include <string>

namespace vexal {
namespace sio {

struct PCMSinkPrivate {
    int nbits;
    int numchs;
    int bytesPerSample;
    // Counted in samples over all channels, like count, and not in bytes.
    int capacity;
    int count;
    unsigned char* buffer;
    std::ofstream* stream;
    void (*writer)(float x, unsigned char* bytes);
    std::string path;
};

namespace {

// Raises when the stream has seen a failed write; a full disk must not pass as a normal end.
void checkWritten(PCMSinkPrivate* pp)
{
    if (!*pp->stream)
        raiseError("vexal, PCMSink", "Cannot write output file: %s", pp->path.c_str());
}

void writeBuffer(PCMSinkPrivate* pp)
{
    // An empty buffer skips the write, so flush() may be called repeatedly.
    if (pp->count > 0) {
        pp->stream->write(reinterpret_cast<const char*>(pp->buffer),
                          static_cast<std::streamsize>(pp->count) * pp->bytesPerSample);
        checkWritten(pp);
    }
    pp->count = 0;
}

void destroy(PCMSinkPrivate* pp)
{
    delete[] pp->buffer;
    delete pp->stream;
    delete pp;
}

}  // namespace

PCMSink::PCMSink(int nbits, int numchs, const char* path)
{
    VEXAL_ASSERT(numchs > 0);
    pp = new PCMSinkPrivate();
    pp->nbits = nbits;
    pp->numchs = numchs;
    pp->bytesPerSample = nbits / 8;
    pp->capacity = numchs * 160;
    pp->count = 0;
    // Stays null until the depth is accepted; destroy() can then run on both failures below, as
    // deleting null does nothing.
    pp->buffer = nullptr;
    pp->path = path;
    pp->stream = new std::ofstream(path, std::ios::binary | std::ios::out | std::ios::trunc);
    // The destructor does not run for a constructor that raises, so the record and stream are
    // freed here.
    if (!pp->stream->is_open()) {
        destroy(pp);
        raiseError("vexal, PCMSink", "Cannot open output file: %s", path);
    }
    switch (nbits) {
    case 16: pp->writer = floatToInt16; break;
    case 24: pp->writer = floatToInt24; break;
    case 32: pp->writer = floatToInt32; break;
    default:
        destroy(pp);
        raiseError("vexal, PCMSink", "Unsupported bits per sample: %d", nbits);
    }
    // For 16-bit stereo, 2 * 160 = 320 samples take 640 bytes.
    pp->buffer = new unsigned char[static_cast<size_t>(pp->capacity) * pp->bytesPerSample]();
}

PCMSink::~PCMSink()
{
    destroy(pp);
}

int PCMSink::numChannels() const
{
    return pp->numchs;
}

void PCMSink::writeSample(float x)
{
    pp->writer(x, pp->buffer + static_cast<size_t>(pp->count) * pp->bytesPerSample);
    // Emptying at capacity keeps the next conversion inside the buffer.
    if (++pp->count == pp->capacity)
        writeBuffer(pp);
}

void PCMSink::flush()
{
    writeBuffer(pp);
    pp->stream->flush();
    checkWritten(pp);
}

void PCMSink::close()
{
    pp->stream->close();
}

int PCMSink::bitsPerSample() const
{
    return pp->nbits;
}

std::ofstream* PCMSink::stream()
{
    return pp->stream;
}

}  // namespace sio
}  // namespace vexal
