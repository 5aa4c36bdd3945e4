#pragma once

#include "vexal/ns/NSInterface.h"

namespace vexal {
namespace ns {

struct NNMaskAECPFPrivate;

// Mask-model echo post-filter: each channel's near-end row times its mask
// predictor's mask (160 bins). The predictor here has no model: its mask is 0.
class NNMaskAECPF : public NSInterface {
public:
    NNMaskAECPF(int numchs, int numrefs, const char* modelBase);
    ~NNMaskAECPF() override;
    NNMaskAECPF(const NNMaskAECPF&) = delete;
    NNMaskAECPF& operator=(const NNMaskAECPF&) = delete;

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
    NNMaskAECPFPrivate* pp;
};

}  // namespace ns
}  // namespace vexal
