#pragma once

#include "vexal/sio/SignalSource.h"

#include <fstream>

namespace vexal {
namespace sio {

// Headerless little-endian samples: integers of 16, 24 or 32 bits, or 32-bit floats.
class PCMSource : public SignalSource {
public:
    PCMSource(int nbits, int numchs, const char* path);
    // On a stream that stays the caller's.
    PCMSource(int nbits, int numchs, std::ifstream* stream);
    // 32-bit float samples on a stream that stays the caller's.
    PCMSource(int numchs, std::ifstream* stream);
    ~PCMSource() override;
    PCMSource(const PCMSource&) = delete;
    PCMSource& operator=(const PCMSource&) = delete;

    int numChannels() const override;
    void close() override;
    bool readSample(float& x) override;

    // Reads at most this many more bytes from the stream (a container's data size).
    void limitBytes(long long bytes);

private:
    struct PCMSourcePrivate* pp;
};

}  // namespace sio
}  // namespace vexal
