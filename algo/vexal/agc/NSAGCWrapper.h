#pragma once

#include "vexal/agc/AGCInterface.h"

namespace vexal {
namespace agc {

struct NSAGCWrapperPrivate;

// Per channel a fixed-point noise suppressor followed by a legacy automatic
// gain control, on 160-sample subframes. Delay: 96 samples.
class NSAGCWrapper : public AGCInterface {
public:
    NSAGCWrapper(int fs, int numchs, int blocksize, int mode);
    ~NSAGCWrapper() override;
    NSAGCWrapper(const NSAGCWrapper&) = delete;
    NSAGCWrapper& operator=(const NSAGCWrapper&) = delete;

    // 0, or the glue's code when a channel's suppressor or gain control could
    // not be created; such a wrapper must not process.
    int status() const;
    int setNSParameter(const char* name, const char* value);
    int setAGCParameter(const char* name, const char* value);
    // Subframes the suppressor or the gain control refused so far (they came out silent).
    int failedFrames() const;

    int numChannels() const override;
    int blockSize() const override;
    int delay() const override;
    void process(const float* in, float* out) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    NSAGCWrapperPrivate* pp;
};

}  // namespace agc
}  // namespace vexal
