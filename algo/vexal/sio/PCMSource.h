#pragma once

#include "vexal/sio/SignalSource.h"

#include <fstream>

namespace vexal {
namespace sio {

// Headerless little-endian samples: integers of 16, 24 or 32 bits, or 32-bit floats.
class PCMSource : public SignalSource {
public:
    PCMSource(int nbits, int numchs, const char* path);
    // On a stream that stays the caller's; name (the file) appears in messages.
    PCMSource(int nbits, int numchs, std::ifstream* stream, const char* name = nullptr);
    // 32-bit float samples on a stream that stays the caller's. Non-finite samples
    // become 0 with a warning on the error stream; finite ones are clipped to [-1, 1].
    PCMSource(int numchs, std::ifstream* stream, const char* name = nullptr);
    ~PCMSource() override;
    PCMSource(const PCMSource&) = delete;
    PCMSource& operator=(const PCMSource&) = delete;

    int numChannels() const override;
    void close() override;
    bool readSample(float& x) override;
    bool nonFiniteInChannel(int channel) const override;

    // Reads at most this many more bytes from the stream (a container's data size);
    // fewer found there are reported on the error stream at the end.
    void limitBytes(long long bytes);

private:
    struct PCMSourcePrivate* pp;
};

}  // namespace sio
}  // namespace vexal
