#pragma once

#include "vexal/ns/NSInterface.h"

namespace vexal {
namespace mode {
class VADAlgorithm;
}
}

namespace vexal {
namespace ns {

struct KWSRESBatchPrivate;

// Residual-echo suppressor along time: per bin a filter over the last flen
// blocks from the running covariance and the inverse background covariance of
// the blocks before the last keyword. Locks itself at the end of every stretch
// of voice activity.
class KWSRESBatch : public NSInterface {
public:
    KWSRESBatch(int numchs, int numrefs, int numbins, int flen, float beta, mode::VADAlgorithm* vad);
    // Bytes of state the suppressor holds (flen below 1 counting as 2).
    static double stateBytes(int numchs, int numbins, int flen);
    ~KWSRESBatch() override;
    KWSRESBatch(const KWSRESBatch&) = delete;
    KWSRESBatch& operator=(const KWSRESBatch&) = delete;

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
    KWSRESBatchPrivate* pp;
};

}  // namespace ns
}  // namespace vexal
