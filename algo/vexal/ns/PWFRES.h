#pragma once

#include "vexal/ns/NSInterface.h"

namespace vexal {
namespace ns {

struct PWFRESPrivate;

// Residual-echo suppressor: per channel and bin a multi-frame parametric
// Wiener filter over the last flen blocks, with the echo estimate as the
// interference. Passes blocks whose first-channel echo is below -45 dB.
class PWFRES : public NSInterface {
public:
    PWFRES(int numchs, int numrefs, int numbins, int flen, float beta);
    // Bytes of state the suppressor holds (flen below 1 counting as 2).
    static double stateBytes(int numchs, int numbins, int flen);
    ~PWFRES() override;
    PWFRES(const PWFRES&) = delete;
    PWFRES& operator=(const PWFRES&) = delete;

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
    PWFRESPrivate* pp;
};

}  // namespace ns
}  // namespace vexal
