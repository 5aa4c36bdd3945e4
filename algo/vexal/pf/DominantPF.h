#pragma once

#include "vexal/pf/PFInterface.h"

namespace vexal {
struct Params;
}

namespace vexal {
namespace pf {

struct DominantPFPrivate;

// One two-state level model per channel; a channel that the host has locked
// is scaled by pf_level, after pf_wait, whenever its speech probability has
// stayed below 0.5 for longer than pf_timeout.
class DominantPF : public PFInterface {
public:
    explicit DominantPF(const Params* params);
    ~DominantPF() override;
    DominantPF(const DominantPF&) = delete;
    DominantPF& operator=(const DominantPF&) = delete;

    int numChannels() const override;
    int numBins() const override;
    int delay() const override;
    void process(ComplexMatrix* data) override;
    void lock(int n, const float* kwlen) override;
    void unlock(int n) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    DominantPFPrivate* pp;
};

}  // namespace pf
}  // namespace vexal
