/*
 * Writes a WAV file by putting a 44-byte header in front of the samples of an inner PCMSink, whose
 * stream it shares. The constructor writes the header with both sizes as 0; close() goes back and
 * fills them in from the file length. Call flush() before close(), because samples still buffered
 * in the inner sink count for neither size.
 */
#include "vexal/sio/WavSink.h"

#include "vexal/sio/PCMSink.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace vexal {
namespace sio {

struct WavSinkPrivate {
    int fs;
    int byteRate;
    int blockAlign;
    PCMSink* inner;
    std::ofstream* stream;
    bool patchSizes;
    std::string path;
};

namespace {

void put16(std::ofstream* s, uint32_t v)
{
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
    s->write(b, 2);
}

void put32(std::ofstream* s, uint32_t v)
{
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    s->write(b, 4);
}

}  // namespace

WavSink::WavSink(int fs, int nbits, int numchs, const char* path)
{
    VEXAL_ASSERT(fs > 0);
    VEXAL_ASSERT(nbits > 0);
    VEXAL_ASSERT(numchs > 0);
    // Opens the file and rejects unsupported depths, so both failures raise before pp is
    // allocated.
    PCMSink* inner = new PCMSink(nbits, numchs, path);
    pp = new WavSinkPrivate();
    pp->fs = fs;
    // Multiplied in 64 bits so the product in bits cannot overflow an int: 16000 Hz, 2 channels
    // and 16 bits give 64000 bytes per second.
    pp->byteRate = static_cast<int>(static_cast<int64_t>(fs) * numchs * nbits / 8);
    pp->blockAlign = static_cast<int>(static_cast<int64_t>(nbits) * numchs / 8);
    pp->inner = inner;
    pp->stream = inner->stream();
    pp->path = path;

    std::ofstream* s = pp->stream;
    s->write("RIFF", 4);
    // Placeholder at offset 4; the one for the data size is at offset 40.
    put32(s, 0);
    s->write("WAVEfmt ", 8);
    put32(s, 16);
    put16(s, 1);
    put16(s, static_cast<uint32_t>(numchs));
    put32(s, static_cast<uint32_t>(fs));
    put32(s, static_cast<uint32_t>(pp->byteRate));
    put16(s, static_cast<uint32_t>(pp->blockAlign));
    put16(s, static_cast<uint32_t>(nbits));
    s->write("data", 4);
    put32(s, 0);
    pp->patchSizes = true;
    if (!*s) {
        // Copied because the message is built after pp is deleted.
        const std::string p = pp->path;
        delete pp->inner;
        delete pp;
        raiseError("vexal, WavSink", "Cannot write output file: %s", p.c_str());
    }
}

WavSink::~WavSink()
{
    delete pp->inner;
    delete pp;
}

int WavSink::numChannels() const
{
    return pp->inner->numChannels();
}

void WavSink::writeSample(float x)
{
    pp->inner->writeSample(x);
}

void WavSink::flush()
{
    pp->inner->flush();
}

void WavSink::close()
{
    std::ofstream* s = pp->stream;
    // Makes a second close() do nothing.
    if (!s->is_open())
        return;
    bool failed = !*s;
    if (pp->patchSizes && !failed) {
        const std::streamoff length = s->tellp();
        s->seekp(4);
        // Neither size counts what precedes it: a file of 364 bytes gets 356 here and 320 for the
        // data.
        put32(s, static_cast<uint32_t>(length - 8));
        s->seekp(40);
        put32(s, static_cast<uint32_t>(length - 44));
        s->flush();
        failed = !*s;
    }
    // The file is closed before the error is raised, so a failure does not leave it open.
    pp->inner->close();
    if (failed)
        raiseError("vexal, WavSink", "Cannot write output file: %s", pp->path.c_str());
}

}  // namespace sio
}  // namespace vexal
