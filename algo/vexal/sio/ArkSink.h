#pragma once

#include "vexal/sio/SignalSink.h"

namespace vexal {
namespace sio {

// Binary float-matrix archive: one record of batchsize rows per batch of blocks, keyed
// '<file name without extension>_<record number>'.
class ArkSink : public SignalSink {
public:
    ArkSink(int batchsize, int numchs, int blocksize, const char* path);
    ~ArkSink() override;
    ArkSink(const ArkSink&) = delete;
    ArkSink& operator=(const ArkSink&) = delete;

    int numChannels() const override;
    // Writes the pending partial batch (zero-padded), then flushes the file.
    void flush() override;
    void close() override;
    void writeSample(float x) override;

private:
    struct ArkSinkPrivate* pp;
};

}  // namespace sio
}  // namespace vexal
