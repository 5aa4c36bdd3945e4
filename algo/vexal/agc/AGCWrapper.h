#pragma once

#include "vexal/agc/AGCInterface.h"

namespace vexal {
namespace agc {

struct AGCWrapperPrivate;

// One legacy automatic gain control per channel on 160-sample subframes.
class AGCWrapper : public AGCInterface {
public:
    AGCWrapper(int fs, int numchs, int blocksize, int mode);
    ~AGCWrapper() override;
    AGCWrapper(const AGCWrapper&) = delete;
    AGCWrapper& operator=(const AGCWrapper&) = delete;

    // 0, or the glue's code when a channel's instance could not be created;
    // such a wrapper must not process.
    int status() const;
    // The first non-zero code of the channels in order, else 0.
    int setParameter(const char* name, const char* value);
    // Subframes the library refused so far (they came out silent).
    int failedFrames() const;

    int numChannels() const override;
    int blockSize() const override;
    int delay() const override;
    void process(const float* in, float* out) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    AGCWrapperPrivate* pp;
};

}  // namespace agc
}  // namespace vexal
