#pragma once

#include <fstream>

namespace vexal {
namespace sio {

// Delivers interleaved float samples in [-1, 1], one at a time, channel index fastest.
class SignalSource {
public:
    virtual ~SignalSource();
    virtual int numChannels() const = 0;
    virtual void close() = 0;
    // The next sample; false when none is left. A file that cannot be read raises.
    virtual bool readSample(float& x) = 0;
    // Whether a non-finite sample of the channel was read (and replaced) so far.
    virtual bool nonFiniteInChannel(int) const { return false; }

    // Reads up to nframes whole frames and returns how many it read; the samples
    // of a partial last frame are stored but not counted.
    int read(float* frames, int nframes);
};

// Opens path for binary reading. A path that cannot be opened, or names a folder
// (which some systems open but never read), raises "Cannot open input file" with prefix.
std::ifstream* openInputFile(const char* prefix, const char* path);

// Why the stream's last read failed, when it failed for another reason than the
// file's end; null otherwise. errno must be cleared before that read.
const char* readError(const std::istream& stream);

}  // namespace sio
}  // namespace vexal
