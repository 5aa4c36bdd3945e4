/*
 * Declares a file sink for raw integer samples that also lends out its stream, so that a container
 * format can add its own header.
 */
#pragma once

#include "vexal/sio/SignalSink.h"

#include <fstream>

namespace vexal {
namespace sio {

// Headerless little-endian integer samples of 16, 24 or 32 bits.
class PCMSink : public SignalSink {
public:
    PCMSink(int nbits, int numchs, const char* path);
    ~PCMSink() override;
    PCMSink(const PCMSink&) = delete;
    PCMSink& operator=(const PCMSink&) = delete;

    int numChannels() const override;
    void flush() override;
    void close() override;
    void writeSample(float x) override;

    int bitsPerSample() const;
    // Stays owned by the sink; samples still buffered are not in it until flush().
    std::ofstream* stream();

private:
    struct PCMSinkPrivate* pp;
};

}  // namespace sio
}  // namespace vexal
