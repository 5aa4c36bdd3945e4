#pragma once

#include "vexal/aec/AECInterface.h"

namespace vexal {
namespace aec {

struct RETFAECPrivate;

// One adaptive filter core on microphone 0; the echo of every other
// microphone is microphone 0's echo estimate through a relative transfer
// function per bin, learnt from averaged cross-powers.
class RETFAEC : public AECInterface {
public:
    RETFAEC(int nummics, int numrefs, int numbins, int aflen);
    ~RETFAEC() override;
    RETFAEC(const RETFAEC&) = delete;
    RETFAEC& operator=(const RETFAEC&) = delete;

    int numMics() const override;
    int numRefs() const override;
    int numBins() const override;
    int delay() const override;
    void process(const ComplexMatrix* mic, const ComplexMatrix* ref, ComplexMatrix* nearend,
                 ComplexMatrix* echo) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    RETFAECPrivate* pp;
};

}  // namespace aec
}  // namespace vexal
