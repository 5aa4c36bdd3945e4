#pragma once

#include "vexal/bf/PMWFCore.h"

namespace vexal {
namespace bf {

struct PMWFPrivate;

// w = Phi_i^-1 Phi_t u0 / (beta + trace(Phi_i^-1 Phi_t)) per output and bin,
// microphone 0 the reference. The interference covariance is tracked by its
// inverse (rank-one updates, bounded by a trace guard); a new filter replaces
// a bin's old one only when its output power in the call stays within 30
// times the reference microphone's power.
class PMWF : public PMWFCore {
public:
    PMWF(int nummics, int numouts, int numbins, float forget, float beta);
    // Bytes of state a core of these sizes holds.
    static double stateBytes(int nummics, int numouts, double numbins);
    ~PMWF() override;
    PMWF(const PMWF&) = delete;
    PMWF& operator=(const PMWF&) = delete;

    int numMics() const override;
    int numOuts() const override;
    int numBins() const override;
    ComplexTensor3* filter() override;
    void process(const Vector* phitarget, const Vector* phiinterf, const ComplexMatrix* datain,
                 ComplexMatrix* dataout) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    PMWFPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
