/*
 * Reads raw samples from a file in groups of up to 160 frames and hands them out one by one as
 * floats. The constructors share create() and differ in who owns the stream and which reader
 * function decodes the bytes. readSample() refills the buffer when it is used up, keeps within an
 * optional byte limit, and replaces or clips unusual float samples. At the end of the data,
 * reportEnd() prints a summary of what was missing or replaced.
 */
#include "vexal/sio/PCMSource.h"

#include "vexal/util/Assert.h"
#include "vexal/util/Conversions.h"
#include "vexal/util/Error.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vexal {
namespace sio {

struct PCMSourcePrivate {
    int nbits;
    int numchs;
    int bytesPerSample;
    int capacity;
    // Whole samples now in the buffer; next is the index of the one to deliver, and next >=
    // available calls for a refill.
    int available;
    int next;
    unsigned char* buffer;
    std::ifstream* stream;
    bool ownsStream;
    float (*reader)(const unsigned char* bytes);
    long long bytesLeft;  // < 0: up to the end of the stream
    // The limit as first set, kept because bytesLeft shrinks with each read and the final message
    // needs both.
    long long bytesAnnounced;
    long long samplesRead;
    long long nonFinite;  // float samples replaced by 0
    std::vector<bool> nonFiniteChannels;
    bool endReported;
    std::string name;  // the file, for messages
};

namespace {

float float32ToFloat(const unsigned char* bytes)
{
    // Copying avoids reading a float through a byte pointer that may not be aligned for it.
    float x;
    std::memcpy(&x, bytes, sizeof x);
    return x;
}

PCMSourcePrivate* create(int nbits, int numchs, std::ifstream* stream, bool owns, const char* name)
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
    // Negative means no limit until limitBytes() sets one.
    pp->bytesLeft = -1;
    pp->bytesAnnounced = -1;
    pp->samplesRead = 0;
    pp->nonFinite = 0;
    pp->nonFiniteChannels.assign(static_cast<size_t>(numchs > 0 ? numchs : 0), false);
    pp->endReported = false;
    pp->name = name ? name : "(stream)";
    return pp;
}

void destroy(PCMSourcePrivate* pp)
{
    delete[] pp->buffer;
    // A borrowed stream outlives the source and is left to its owner.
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
        // Copied first, since destroy() frees the record that holds it.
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
    std::ifstream* stream = openInputFile("vexal, PCMSource", path);
    pp = create(nbits, numchs, stream, true, path);
    selectIntegerReader(pp);
}

PCMSource::PCMSource(int nbits, int numchs, std::ifstream* stream, const char* name)
{
    VEXAL_ASSERT(numchs > 0);
    pp = create(nbits, numchs, stream, false, name);
    selectIntegerReader(pp);
}

PCMSource::PCMSource(int numchs, std::ifstream* stream, const char* name)
{
    VEXAL_ASSERT(numchs > 0);
    pp = create(32, numchs, stream, false, name);
    // Set directly, because selectIntegerReader() would take a depth of 32 for integers.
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
    // Counts from the stream's current position, so call it before the first readSample(); bytes
    // already buffered are not included.
    pp->bytesLeft = bytes;
    pp->bytesAnnounced = bytes;
}

namespace {

// Once, at the end of the samples: what was announced but missing, and how many
// non-finite samples were replaced.
void reportEnd(PCMSourcePrivate* pp)
{
    if (pp->endReported)
        return;
    pp->endReported = true;
    // With 1000 bytes announced and 400 still left, this reports 600 of 1000 read.
    if (pp->bytesLeft > 0)
        std::fprintf(stderr, "vexal, PCMSource: Data chunk cut short: %s, %lld of %lld bytes read\n",
                     pp->name.c_str(), pp->bytesAnnounced - pp->bytesLeft, pp->bytesAnnounced);
    // A single replaced sample was already reported with its position when it was read, so the
    // total is printed only from two on.
    if (pp->nonFinite > 1)
        std::fprintf(stderr, "vexal, PCMSource: %lld non-finite samples replaced by 0: %s\n", pp->nonFinite,
                     pp->name.c_str());
}

}  // namespace

bool PCMSource::readSample(float& x)
{
    if (pp->next >= pp->available) {
        long long want = static_cast<long long>(pp->capacity) * pp->bytesPerSample;
        // Keeps the read from running into whatever follows the announced data, such as further
        // chunks of a container.
        if (pp->bytesLeft >= 0)
            want = std::min(want, pp->bytesLeft);
        long long got = 0;
        if (want > 0 && pp->stream->is_open()) {
            // readError() takes its reason from errno, so a value left by an earlier call must not
            // remain.
            errno = 0;
            pp->stream->read(reinterpret_cast<char*>(pp->buffer), static_cast<std::streamsize>(want));
            // A failed read is not the end of the samples.
            if (const char* why = readError(*pp->stream))
                raiseError("vexal, PCMSource", "Cannot read input file: %s, %s", pp->name.c_str(), why);
            // A short last read sets the end-of-file state but still delivers its bytes, so the
            // count decides and not the stream state.
            got = pp->stream->gcount();
        }
        if (pp->bytesLeft >= 0)
            pp->bytesLeft -= got;
        // A trailing partial sample is dropped.
        pp->available = static_cast<int>(got / pp->bytesPerSample);
        pp->next = 0;
        // Reached again if the caller keeps asking after the end; endReported then keeps the
        // messages from repeating.
        if (pp->available == 0) {
            reportEnd(pp);
            return false;
        }
    }
    x = pp->reader(pp->buffer + static_cast<size_t>(pp->next) * pp->bytesPerSample);
    pp->next++;
    // Position in the whole interleaved stream: with 2 channels, index 7 is frame 3, channel 1.
    const long long index = pp->samplesRead++;
    if (pp->reader == float32ToFloat) {
        // Float samples are held to the integer range; NaN and infinity would
        // poison every later output of the filters they enter.
        if (!std::isfinite(x)) {
            // Only the first one is printed at once; later ones are just counted, so a damaged
            // file does not flood the error stream.
            if (pp->nonFinite++ == 0)
                std::fprintf(stderr, "vexal, PCMSource: Non-finite sample replaced by 0: %s, frame %lld, channel %lld\n",
                             pp->name.c_str(), index / pp->numchs, index % pp->numchs);
            pp->nonFiniteChannels[static_cast<size_t>(index % pp->numchs)] = true;
            x = 0.0f;
        } else {
            // Only finite values get here, so an infinity becomes 0 and not full scale.
            x = std::min(1.0f, std::max(-1.0f, x));
        }
    }
    return true;
}

bool PCMSource::nonFiniteInChannel(int channel) const
{
    // A channel outside the range gives false instead of reading past the vector.
    return channel >= 0 && channel < static_cast<int>(pp->nonFiniteChannels.size()) &&
           pp->nonFiniteChannels[static_cast<size_t>(channel)];
}

}  // namespace sio
}  // namespace vexal
