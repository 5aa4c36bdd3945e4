#pragma once

#include "vexal/pf/PFInterface.h"

namespace vexal {
struct Params;
namespace mode {
class VADAlgorithm;
}
}

namespace vexal {
namespace pf {

struct VADPFPrivate;

// Scales every channel by pf_level once the detector's output-0 probability
// has stayed below 0.5 for longer than pf_timeout; pf_level 1 turns it off.
class VADPF : public PFInterface {
public:
    VADPF(const Params* params, mode::VADAlgorithm* vad);
    ~VADPF() override;
    VADPF(const VADPF&) = delete;
    VADPF& operator=(const VADPF&) = delete;

    int numChannels() const override;
    int numBins() const override;
    int delay() const override;
    void process(ComplexMatrix* data) override;
    void lock(int n, const float* kwlen) override;
    void unlock(int n) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    VADPFPrivate* pp;
};

}  // namespace pf
}  // namespace vexal
