#pragma once

#include "vexal/sio/SignalSink.h"

namespace vexal {
namespace sio {

// One text line per frame, samples separated by a blank, "%g"-style with six digits.
class TxtSink : public SignalSink {
public:
    TxtSink(int numchs, const char* path);
    ~TxtSink() override;
    TxtSink(const TxtSink&) = delete;
    TxtSink& operator=(const TxtSink&) = delete;

    int numChannels() const override;
    void flush() override;
    void close() override;
    void writeSample(float x) override;

private:
    struct TxtSinkPrivate* pp;
};

}  // namespace sio
}  // namespace vexal
