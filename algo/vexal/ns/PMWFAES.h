#pragma once

#include "vexal/ns/NSInterface.h"

namespace vexal {
namespace ns {

struct PMWFAESPrivate;

// Echo suppressor: a multi-frame parametric multichannel Wiener filter on the
// stacked blocks of all microphones, from a covariance weighted towards
// echo-free blocks and the inverse of one weighted by the near-end power.
class PMWFAES : public NSInterface {
public:
    PMWFAES(int nummics, int numrefs, int numbins, int flen, float beta);
    ~PMWFAES() override;
    PMWFAES(const PMWFAES&) = delete;
    PMWFAES& operator=(const PMWFAES&) = delete;

    int numChannels() const override;
    int numRefs() const override;
    int numBins() const override;
    int delay() const override;
    void lock(int n, const float* kwlen) override;
    void unlock(int n) override;
    void process(ComplexMatrix* nearend, const ComplexMatrix* ref, const ComplexMatrix* echo) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    PMWFAESPrivate* pp;
};

}  // namespace ns
}  // namespace vexal
