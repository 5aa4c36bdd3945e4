#pragma once

#include "vexal/sio/SignalSink.h"

namespace vexal {
namespace sio {

// A RIFF/WAVE file of 16, 24 or 32-bit integer samples (format tag 1).
class WavSink : public SignalSink {
public:
    WavSink(int fs, int nbits, int numchs, const char* path);
    ~WavSink() override;
    WavSink(const WavSink&) = delete;
    WavSink& operator=(const WavSink&) = delete;

    int numChannels() const override;
    void flush() override;
    // Patches the RIFF and data sizes from the current length, then closes the file.
    void close() override;
    void writeSample(float x) override;

private:
    struct WavSinkPrivate* pp;
};

}  // namespace sio
}  // namespace vexal
