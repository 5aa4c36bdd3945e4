/*
 * Provides the block read built on readSample(), plus helpers that open input files and explain
 * failed reads. A caller clears errno, reads, then asks readError(), which tells an I/O failure
 * from a normal end.
 */
#include "vexal/sio/SignalSource.h"

#include "vexal/util/Error.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vexal {
namespace sio {

SignalSource::~SignalSource() = default;

int SignalSource::read(float* frames, int nframes)
{
    const int numchs = numChannels();
    for (int n = 0; n < nframes; n++) {
        for (int c = 0; c < numchs; c++) {
            if (!readSample(*frames++))
                return n;
        }
    }
    return nframes;
}

std::ifstream* openInputFile(const char* prefix, const char* path)
{
    // With an error code, a failed lookup does not throw; a missing path goes on to the is_open()
    // check.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        raiseError(prefix, "Cannot open input file: %s, %s", path, std::strerror(EISDIR));
    auto* stream = new std::ifstream(path, std::ios::binary | std::ios::in);
    if (!stream->is_open()) {
        delete stream;
        raiseError(prefix, "Cannot open input file: %s", path);
    }
    return stream;
}

const char* readError(const std::istream& stream)
{
    // Reaching the end sets only the eof and fail bits, not the bad bit.
    if (!stream.bad())
        return nullptr;
    return errno ? std::strerror(errno) : "read error";
}

}  // namespace sio
}  // namespace vexal
