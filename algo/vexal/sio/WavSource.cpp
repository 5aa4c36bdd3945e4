/*
 * Parses a RIFF/WAVE header and hands the open stream to a PCMSource, which delivers the samples.
 * The constructor does the header work in one forward pass: the RIFF and WAVE ids, the fmt chunk,
 * then chunk after chunk until "data", where the stream is left at the first sample byte. The
 * order matters because nothing seeks back. After that, sample reads, closing and the channel
 * count are forwarded to the inner source.
 */
#include "vexal/sio/WavSource.h"

#include "vexal/sio/PCMSource.h"
#include "vexal/util/Error.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace vexal {
namespace sio {

struct WavSourcePrivate {
    int format;
    // Owned here: the destructor and the constructor's catch block delete it, while inner works on
    // the same pointer.
    std::ifstream* stream;
    PCMSource* inner;
    int sampleRate;
};

namespace {

const char* const kPrefix = "vexal, WavSource";

const unsigned kTagPcm = 1;
const unsigned kTagFloat = 3;
const unsigned kTagExtensible = 0xFFFE;

// Bytes 2 to 15 of the sub-format identifier of an extensible header; bytes 0 and 1 hold the tag.
const unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Reads the header fields; every failure deletes the stream before raising.
class HeaderReader {
public:
    HeaderReader(std::ifstream* s, const char* path) : s_(s), path_(path) {}

    template <typename... Args>
    [[noreturn]] void fail(const char* format, Args... args)
    {
        // A constructor left by an exception does not run its destructor, so nothing else would
        // free the stream. s_ dangles from here on, which is why this function must not return.
        delete s_;
        raiseError(kPrefix, format, args...);
    }

    void bytes(unsigned char* out, int n)
    {
        // Cleared so that a value left by an earlier call is not taken for a failure of this read.
        errno = 0;
        s_->read(reinterpret_cast<char*>(out), n);
        failOnReadError();
        // Tested after the read error, so that a failing device is not reported as a short file.
        if (s_->gcount() != n)
            fail("Unexpected end of file in the wav header: %s", path_);
    }
    uint32_t u32()
    {
        unsigned char b[4];
        bytes(b, 4);
        // Little-endian: 44 AC 00 00 (hex) gives 0x44 + 0xAC00 = 44100. The top byte is cast first
        // because shifting 0x80 or more by 24 would overflow a signed int.
        return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    unsigned u16()
    {
        unsigned char b[2];
        bytes(b, 2);
        return b[0] | (b[1] << 8);
    }
    void id(char out[5])
    {
        bytes(reinterpret_cast<unsigned char*>(out), 4);
        // Terminated so that the id can be printed with %s in error messages.
        out[4] = 0;
    }
    void expectId(const char* expected)
    {
        char got[5];
        id(got);
        if (std::memcmp(got, expected, 4) != 0)
            fail("Wrong wav format: %s, %s required", got, expected);
    }
    // Forward only, so a hostile size can neither loop the walk nor seek back.
    void skip(const char* chunk, uint64_t size)
    {
        errno = 0;
        s_->ignore(static_cast<std::streamsize>(size));
        failOnReadError();
        // ignore() stops early at the end of the file, and only the count shows it.
        if (static_cast<uint64_t>(s_->gcount()) != size)
            fail("Chunk '%s' of %llu bytes runs past the end of file: %s", chunk,
                 static_cast<unsigned long long>(size), path_);
    }

private:
    void failOnReadError()
    {
        if (const char* why = readError(*s_))
            fail("Cannot read input file: %s, %s", path_, why);
    }

    std::ifstream* s_;
    const char* path_;
};

}  // namespace

WavSource::WavSource(const char* path)
{
    std::ifstream* stream = openInputFile(kPrefix, path);
    HeaderReader h(stream, path);
    h.expectId("RIFF");
    const uint32_t riffSize = h.u32();
    h.expectId("WAVE");
    h.expectId("fmt ");
    const uint32_t fmtSize = h.u32();
    // Also keeps the unsigned subtraction of 16 below from wrapping.
    if (fmtSize < 16)
        h.fail("Wrong fmt chunk size: %u", fmtSize);
    unsigned tag = h.u16();
    const unsigned channels = h.u16();
    const uint32_t rate = h.u32();
    h.u32();  // byte rate
    h.u16();  // block align
    const unsigned bits = h.u16();
    uint32_t remaining = fmtSize - 16;
    if (tag == kTagExtensible) {
        // The extension takes 2 + 2 + 4 + 16 = 24 bytes.
        if (remaining < 24)
            h.fail("Wrong fmt chunk size: %u", fmtSize);
        h.u16();  // extension size
        h.u16();  // valid bits
        h.u32();  // channel mask
        unsigned char guid[16];
        h.bytes(guid, 16);
        remaining -= 24;
        // On a match the real tag replaces 0xFFFE; otherwise the tag stays 0xFFFE and is refused
        // below.
        if (std::memcmp(guid + 2, kSubFormatTail, sizeof kSubFormatTail) == 0)
            tag = guid[0] | (guid[1] << 8);
    }
    if (tag != kTagPcm && tag != kTagFloat)
        h.fail("Unsupported format tag: 0x%04x", tag);
    if (channels == 0)
        h.fail("Wrong channel count: %u", channels);
    if (tag == kTagFloat && bits != 32)
        h.fail("Unsupported bits per sample: %u", bits);
    // An fmt size of 18 leaves 2 bytes to skip; a size of 17 leaves 1 plus 1 pad byte.
    h.skip("fmt ", remaining + (fmtSize & 1));

    // Chunks before the data are stepped over with their pad byte.
    uint64_t dataSize = 0;
    // Each turn consumes at least the 8 bytes of id and size, so a file without a data chunk ends
    // in the end-of-file error.
    for (;;) {
        char id[5];
        h.id(id);
        const uint32_t size = h.u32();
        if (std::memcmp(id, "data", 4) == 0) {
            dataSize = size;
            break;
        }
        // Widened to 64 bits first, as 0xFFFFFFFF plus its pad byte would wrap to 0.
        h.skip(id, static_cast<uint64_t>(size) + (size & 1));
    }

    pp = new WavSourcePrivate();
    pp->format = tag == kTagFloat ? 3 : 1;
    pp->stream = stream;
    pp->sampleRate = static_cast<int>(rate > 0x7FFFFFFF ? 0x7FFFFFFF : rate);
    pp->inner = nullptr;
    try {
        if (pp->format == 3)
            pp->inner = new PCMSource(static_cast<int>(channels), stream, path);
        else
            pp->inner = new PCMSource(static_cast<int>(bits), static_cast<int>(channels), stream, path);
    } catch (...) {
        // The destructor will not run, so both allocations are released here.
        delete stream;
        delete pp;
        throw;
    }
    // A writer that could not patch its sizes leaves 0 (with a zero RIFF size) or all ones: read to the end.
    const bool sizeUnknown = dataSize == 0xFFFFFFFFu || (dataSize == 0 && riffSize == 0);
    // A zero data size under a nonzero RIFF size, such as 36, is taken literally as no samples.
    // The limit keeps chunks that follow the data from being read as audio.
    if (!sizeUnknown)
        pp->inner->limitBytes(static_cast<long long>(dataSize));
}

WavSource::~WavSource()
{
    delete pp->stream;
    delete pp->inner;
    delete pp;
}

int WavSource::numChannels() const
{
    return pp->inner->numChannels();
}

void WavSource::close()
{
    pp->inner->close();
}

bool WavSource::readSample(float& x)
{
    return pp->inner->readSample(x);
}

bool WavSource::nonFiniteInChannel(int channel) const
{
    return pp->inner && pp->inner->nonFiniteInChannel(channel);
}

int WavSource::sampleRate() const
{
    return pp->sampleRate;
}

}  // namespace sio
}  // namespace vexal
