#include "vexal/sio/PCMSource.h"

#include "vexal/util/Assert.h"
#include "vexal/util/Conversions.h"
#include "vexal/util/Error.h"

#include <algorithm>
#include <cstring>

namespace vexal {
namespace sio {

struct PCMSourcePrivate {
    int nbits;
    int numchs;
    int bytesPerSample;
    int capacity;
    int available;
    int next;
    unsigned char* buffer;
    std::ifstream* stream;
    bool ownsStream;
    float (*reader)(const unsigned char* bytes);
    long long bytesLeft;  // < 0: up to the end of the stream
};

namespace {

float float32ToFloat(const unsigned char* bytes)
{
    float x;
    std::memcpy(&x, bytes, sizeof x);
    return x;
}

PCMSourcePrivate* create(int nbits, int numchs, std::ifstream* stream, bool owns)
{
    auto* pp = new PCMSourcePrivate();
    pp->nbits = nbits;
    pp->numchs = numchs;
    pp->bytesPerSample = nbits / 8;
    pp->capacity = numchs * 160;
    pp->available = 0;
    pp->next = 0;
    pp->buffer = nullptr;
    pp->stream = stream;
    pp->ownsStream = owns;
    pp->reader = nullptr;
    pp->bytesLeft = -1;
    return pp;
}

void destroy(PCMSourcePrivate* pp)
{
    delete[] pp->buffer;
    if (pp->ownsStream)
        delete pp->stream;
    delete pp;
}

// Selects the integer reader; raises for other depths after freeing the record.
void selectIntegerReader(PCMSourcePrivate* pp)
{
    switch (pp->nbits) {
    case 16: pp->reader = int16ToFloat; break;
    case 24: pp->reader = int24ToFloat; break;
    case 32: pp->reader = int32ToFloat; break;
    default: {
        const int nbits = pp->nbits;
        destroy(pp);
        raiseError("vexal, PCMSource", "Unsupported bits per sample: %d", nbits);
    }
    }
    pp->buffer = new unsigned char[static_cast<size_t>(pp->capacity) * pp->bytesPerSample]();
}

}  // namespace

PCMSource::PCMSource(int nbits, int numchs, const char* path)
{
    VEXAL_ASSERT(numchs > 0);
    auto* stream = new std::ifstream(path, std::ios::binary | std::ios::in);
    if (!stream->is_open()) {
        delete stream;
        raiseError("vexal, PCMSource", "Cannot open input file: %s", path);
    }
    pp = create(nbits, numchs, stream, true);
    selectIntegerReader(pp);
}

PCMSource::PCMSource(int nbits, int numchs, std::ifstream* stream)
{
    VEXAL_ASSERT(numchs > 0);
    pp = create(nbits, numchs, stream, false);
    selectIntegerReader(pp);
}

PCMSource::PCMSource(int numchs, std::ifstream* stream)
{
    VEXAL_ASSERT(numchs > 0);
    pp = create(32, numchs, stream, false);
    pp->reader = float32ToFloat;
    pp->buffer = new unsigned char[static_cast<size_t>(pp->capacity) * pp->bytesPerSample]();
}

PCMSource::~PCMSource()
{
    destroy(pp);
}

int PCMSource::numChannels() const
{
    return pp->numchs;
}

void PCMSource::close()
{
    pp->stream->close();
}

void PCMSource::limitBytes(long long bytes)
{
    pp->bytesLeft = bytes;
}

bool PCMSource::readSample(float& x)
{
    if (pp->next >= pp->available) {
        long long want = static_cast<long long>(pp->capacity) * pp->bytesPerSample;
        if (pp->bytesLeft >= 0)
            want = std::min(want, pp->bytesLeft);
        long long got = 0;
        if (want > 0 && pp->stream->is_open()) {
            pp->stream->read(reinterpret_cast<char*>(pp->buffer), static_cast<std::streamsize>(want));
            got = pp->stream->gcount();
        }
        if (pp->bytesLeft >= 0)
            pp->bytesLeft -= got;
        // A trailing partial sample is dropped.
        pp->available = static_cast<int>(got / pp->bytesPerSample);
        pp->next = 0;
        if (pp->available == 0)
            return false;
    }
    x = pp->reader(pp->buffer + static_cast<size_t>(pp->next) * pp->bytesPerSample);
    pp->next++;
    return true;
}

}  // namespace sio
}  // namespace vexal
