#pragma once

#include "vexal/agc/AGCInterface.h"

namespace vexal {
namespace agc {

struct AGCBypassPrivate;

// Pass-through gain control: the block leaves as it came.
class AGCBypass : public AGCInterface {
public:
    AGCBypass(int numchs, int blocksize);
    ~AGCBypass() override;
    AGCBypass(const AGCBypass&) = delete;
    AGCBypass& operator=(const AGCBypass&) = delete;

    int numChannels() const override;
    int blockSize() const override;
    int delay() const override;
    void process(const float* in, float* out) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    AGCBypassPrivate* pp;
};

}  // namespace agc
}  // namespace vexal
