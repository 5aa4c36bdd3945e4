#pragma once

#include "vexal/pf/PFInterface.h"

namespace vexal {
namespace pf {

struct PWFPFPrivate;

// Short multi-block parametric Wiener filter per channel and bin, with the sum
// of the other channels as interference. Filters adapt on every block and are
// applied only while locked. A negative beta is refused with a "vexal, PWFPF" error.
class PWFPF : public PFInterface {
public:
    PWFPF(int numchs, int numbins, int pflen, float beta);
    ~PWFPF() override;
    PWFPF(const PWFPF&) = delete;
    PWFPF& operator=(const PWFPF&) = delete;

    int numChannels() const override;
    int numBins() const override;
    int delay() const override;
    void process(ComplexMatrix* data) override;
    void lock(int n, const float* kwlen) override;
    void unlock(int n) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    PWFPFPrivate* pp;
};

}  // namespace pf
}  // namespace vexal
