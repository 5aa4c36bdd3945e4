#pragma once

#include "vexal/ns/NSInterface.h"

namespace vexal {
namespace ns {

struct NNRESPrivate;

// Mask-model residual-echo suppressor: a parametric Wiener filter along time
// from the covariance of the masked speech and the inverse covariance of the
// unmasked residual (160 bins). With this system's mask of 0 its output is
// silence while the first-channel echo reaches -45 dB.
class NNRES : public NSInterface {
public:
    NNRES(int numchs, int numrefs, int flen, float beta, const char* modelBase);
    // Bytes of state the suppressor holds for numbins mask bins (flen below 1 counting as 2).
    static double stateBytes(int numchs, int numbins, int flen);
    ~NNRES() override;
    NNRES(const NNRES&) = delete;
    NNRES& operator=(const NNRES&) = delete;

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
    NNRESPrivate* pp;
};

}  // namespace ns
}  // namespace vexal
