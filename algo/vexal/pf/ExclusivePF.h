#pragma once

#include "vexal/pf/PFInterface.h"

namespace vexal {
struct Params;
}

namespace vexal {
namespace pf {

struct ExclusivePFPrivate;

// Scales a channel by pf_level once it has been neither loud enough
// (pf_res_floor) nor clearly louder than the other channels (pf_speech_minsnr)
// for longer than pf_timeout; pf_level 1 turns it off.
class ExclusivePF : public PFInterface {
public:
    explicit ExclusivePF(const Params* params);
    ~ExclusivePF() override;
    ExclusivePF(const ExclusivePF&) = delete;
    ExclusivePF& operator=(const ExclusivePF&) = delete;

    int numChannels() const override;
    int numBins() const override;
    int delay() const override;
    void process(ComplexMatrix* data) override;
    void lock(int n, const float* kwlen) override;
    void unlock(int n) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    ExclusivePFPrivate* pp;
};

}  // namespace pf
}  // namespace vexal
