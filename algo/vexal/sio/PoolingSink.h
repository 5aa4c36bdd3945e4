#pragma once

#include "vexal/sio/SignalSink.h"

namespace vexal {
namespace sio {

// Keeps every frame it is given; on flush forwards the channel with the largest sum of
// absolute values to a mono sink, which stays the caller's.
class PoolingSink : public SignalSink {
public:
    PoolingSink(int numchs, SignalSink* next);
    ~PoolingSink() override;
    PoolingSink(const PoolingSink&) = delete;
    PoolingSink& operator=(const PoolingSink&) = delete;

    int numChannels() const override;
    void flush() override;
    void close() override;
    void writeSample(float x) override;

private:
    struct PoolingSinkPrivate* pp;
};

}  // namespace sio
}  // namespace vexal
