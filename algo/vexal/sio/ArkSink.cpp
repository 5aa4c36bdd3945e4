/*
 * Gathers interleaved samples into a matrix of batchsize rows and appends each full matrix to a
 * file as a keyed record in Kaldi's binary matrix layout. writeSample() advances three counters,
 * channel fastest, then frame, then row; when the row wraps, writeRecord() writes the matrix and
 * zeroes it. A batch that is not full reaches the file only through flush(), so that call has to
 * come before close() or destruction.
 */
#include "vexal/sio/ArkSink.h"

#include "vexal/blas/Matrix.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace vexal {
namespace sio {

struct ArkSinkPrivate {
    int batchsize;
    int numchs;
    int blocksize;
    std::ofstream* stream;
    char* keyBase;
    char key[500];
    Matrix* batch;
    int channel;
    int frame;
    int row;
    int record;
    std::string path;
};

namespace {

// The file name after the last '/' or '\', up to its last '.'.
char* makeKeyBase(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; p++) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    // Searching from name keeps dots in folder names out: "a.b/c.d.ark" gives "c.d". The caller
    // frees the result with delete[].
    const char* dot = std::strrchr(name, '.');
    const size_t len = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    char* base = new char[len + 1];
    std::memcpy(base, name, len);
    base[len] = 0;
    return base;
}

void putInt32(std::ofstream* s, int32_t v)
{
    // Unsigned shifts put the lowest byte first on any host: 258 is written as 2, 1, 0, 0.
    const uint32_t u = static_cast<uint32_t>(v);
    const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                       static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    s->write(b, 4);
}

void checkWritten(ArkSinkPrivate* pp)
{
    if (!*pp->stream)
        raiseError("vexal, ArkSink", "Cannot write output file: %s", pp->path.c_str());
}

void writeRecord(ArkSinkPrivate* pp)
{
    std::snprintf(pp->key, sizeof pp->key, "%s_%d", pp->keyBase, pp->record);
    std::ofstream* s = pp->stream;
    s->write(pp->key, static_cast<std::streamsize>(std::strlen(pp->key)));
    // The length is given explicitly because the zero byte in the marker would end a C string.
    s->write(" \0BFM ", 6);
    const int rows = pp->batch->numRows();
    const int cols = pp->batch->numColumns();
    // Each dimension is preceded by its own size in bytes.
    s->put(4);
    putInt32(s, rows);
    s->put(4);
    putInt32(s, cols);
    float** data = pp->batch->data();
    for (int r = 0; r < rows; r++)
        s->write(reinterpret_cast<const char*>(data[r]), static_cast<std::streamsize>(cols) * 4);
    // Zeroed so that a later partial batch is padded with zeros instead of rows from this record.
    pp->batch->fill(0.0f);
    checkWritten(pp);
}

}  // namespace

ArkSink::ArkSink(int batchsize, int numchs, int blocksize, const char* path)
{
    VEXAL_ASSERT(batchsize > 0);
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(blocksize > 0);
    // Opened before pp is allocated, so a failure has only the stream to free.
    auto* stream = new std::ofstream(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!stream->is_open()) {
        delete stream;
        raiseError("vexal, ArkSink", "Cannot open output file: %s", path);
    }
    pp = new ArkSinkPrivate();
    pp->batchsize = batchsize;
    pp->numchs = numchs;
    pp->blocksize = blocksize;
    pp->stream = stream;
    pp->keyBase = makeKeyBase(path);
    pp->key[0] = 0;
    pp->batch = new Matrix(batchsize, numchs * blocksize);
    pp->channel = 0;
    pp->frame = 0;
    pp->row = 0;
    pp->record = 0;
    pp->path = path;
}

ArkSink::~ArkSink()
{
    delete pp->stream;
    delete[] pp->keyBase;
    delete pp->batch;
    delete pp;
}

int ArkSink::numChannels() const
{
    return pp->numchs;
}

void ArkSink::writeSample(float x)
{
    // A row holds the channels one after another: with blocksize 4, frame 2 of channel 1 goes to
    // column 6.
    pp->batch->data()[pp->row][pp->blocksize * pp->channel + pp->frame] = x;
    if (++pp->channel < pp->numchs)
        return;
    pp->channel = 0;
    if (++pp->frame < pp->blocksize)
        return;
    pp->frame = 0;
    if (++pp->row < pp->batchsize)
        return;
    pp->row = 0;
    // The key uses the current record number, so it is counted up only afterwards and the first
    // key ends in "_0".
    writeRecord(pp);
    pp->record++;
}

void ArkSink::flush()
{
    // All positions at 0: nothing stored since the last record.
    if (pp->channel != 0 || pp->frame != 0 || pp->row != 0)
        writeRecord(pp);
    pp->stream->flush();
    checkWritten(pp);
}

void ArkSink::close()
{
    pp->stream->close();
}

}  // namespace sio
}  // namespace vexal
