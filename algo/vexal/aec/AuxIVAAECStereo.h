#pragma once

#include "vexal/aec/AECCore.h"

namespace vexal {
namespace aec {

struct AuxIVAAECStereoPrivate;

// Echo core for two references: the weighted 2 x 2 reference covariance,
// inverted in closed form every block.
class AuxIVAAECStereo : public AECCore {
public:
    AuxIVAAECStereo(int nummics, int numbins, float forget, bool perbin);
    ~AuxIVAAECStereo() override;
    AuxIVAAECStereo(const AuxIVAAECStereo&) = delete;
    AuxIVAAECStereo& operator=(const AuxIVAAECStereo&) = delete;

    int numMics() const override;
    int numRefs() const override;
    int numBins() const override;
    ComplexTensor3* filter() override;
    void process(const ComplexMatrix* mic, ComplexMatrix* ref, ComplexMatrix* nearend, ComplexMatrix* echo) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    AuxIVAAECStereoPrivate* pp;
};

}  // namespace aec
}  // namespace vexal
