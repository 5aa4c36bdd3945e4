#pragma once

#include "vexal/aec/AECCore.h"

namespace vexal {
namespace aec {

struct AuxIVAAECMonoPrivate;

// Echo core for one reference: one coefficient per microphone and point, the
// weighted cross-power over the weighted reference power.
class AuxIVAAECMono : public AECCore {
public:
    AuxIVAAECMono(int nummics, int numbins, float forget, bool perbin);
    ~AuxIVAAECMono() override;
    AuxIVAAECMono(const AuxIVAAECMono&) = delete;
    AuxIVAAECMono& operator=(const AuxIVAAECMono&) = delete;

    int numMics() const override;
    int numRefs() const override;
    int numBins() const override;
    ComplexTensor3* filter() override;
    void process(const ComplexMatrix* mic, ComplexMatrix* ref, ComplexMatrix* nearend, ComplexMatrix* echo) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    AuxIVAAECMonoPrivate* pp;
};

}  // namespace aec
}  // namespace vexal
