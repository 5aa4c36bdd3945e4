#pragma once

#include "vexal/sio/SignalSource.h"

namespace vexal {
namespace sio {

// Reads a RIFF/WAVE file of 16, 24 or 32-bit integer or 32-bit float samples.
class WavSource : public SignalSource {
public:
    explicit WavSource(const char* path);
    ~WavSource() override;
    WavSource(const WavSource&) = delete;
    WavSource& operator=(const WavSource&) = delete;

    int numChannels() const override;
    void close() override;
    bool readSample(float& x) override;
    bool nonFiniteInChannel(int channel) const override;

    // The sample rate of the fmt chunk, in Hz.
    int sampleRate() const;

private:
    struct WavSourcePrivate* pp;
};

}  // namespace sio
}  // namespace vexal
