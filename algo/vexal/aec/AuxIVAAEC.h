#pragma once

#include "vexal/aec/AECCore.h"

namespace vexal {
namespace aec {

struct AuxIVAAECPrivate;

// Echo core for any number of references: keeps the inverse of the weighted
// reference covariance by rank-one updates.
class AuxIVAAEC : public AECCore {
public:
    AuxIVAAEC(int nummics, int numrefs, int numbins, float forget, bool perbin);
    ~AuxIVAAEC() override;
    AuxIVAAEC(const AuxIVAAEC&) = delete;
    AuxIVAAEC& operator=(const AuxIVAAEC&) = delete;

    int numMics() const override;
    int numRefs() const override;
    int numBins() const override;
    ComplexTensor3* filter() override;
    void process(const ComplexMatrix* mic, ComplexMatrix* ref, ComplexMatrix* nearend, ComplexMatrix* echo) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    AuxIVAAECPrivate* pp;
};

}  // namespace aec
}  // namespace vexal
