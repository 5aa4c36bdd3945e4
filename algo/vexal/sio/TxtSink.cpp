/*
 * Writes samples as text, one line per frame. writeSample() counts channels to choose between a
 * blank and a line end, and each finished line is flushed and checked. A write failure therefore
 * shows up at the frame where it happens, not at the end of the run.
 */
#include "vexal/sio/TxtSink.h"

#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

#include <fstream>
#include <string>

namespace vexal {
namespace sio {

struct TxtSinkPrivate {
    int numchs;
    int position;
    std::ofstream* stream;
    std::string path;
};

namespace {

void checkWritten(TxtSinkPrivate* pp)
{
    if (!*pp->stream)
        raiseError("vexal, TxtSink", "Cannot write output file: %s", pp->path.c_str());
}

}  // namespace

TxtSink::TxtSink(int numchs, const char* path)
{
    VEXAL_ASSERT(numchs > 0);
    auto* stream = new std::ofstream(path, std::ios::out | std::ios::trunc);
    // An output that cannot be opened must not look like a run that wrote nothing.
    if (!stream->is_open()) {
        // Nothing else is allocated yet, so the stream is all there is to free.
        delete stream;
        raiseError("vexal, TxtSink", "Cannot open output file: %s", path);
    }
    pp = new TxtSinkPrivate();
    pp->numchs = numchs;
    pp->position = 0;
    pp->stream = stream;
    pp->path = path;
}

TxtSink::~TxtSink()
{
    delete pp->stream;
    delete pp;
}

int TxtSink::numChannels() const
{
    return pp->numchs;
}

void TxtSink::writeSample(float x)
{
    *pp->stream << x;
    // With 2 channels, the first sample is followed by a blank and the second by a line end, so no
    // line ends in a blank.
    if (++pp->position < pp->numchs) {
        *pp->stream << ' ';
        return;
    }
    pp->position = 0;
    *pp->stream << '\n';
    pp->stream->flush();
    checkWritten(pp);
}

void TxtSink::flush()
{
    pp->stream->flush();
    checkWritten(pp);
}

void TxtSink::close()
{
    pp->stream->close();
}

}  // namespace sio
}  // namespace vexal
