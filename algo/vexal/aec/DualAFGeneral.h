#pragma once

#include "vexal/aec/AECInterface.h"

namespace vexal {
namespace aec {

struct DualAFGeneralPrivate;

// The default echo canceller: one adaptive filter core per microphone; two
// references reach the cores as their half-sum and half-difference. level 0
// adapts after forming the output, any other level before it.
class DualAFGeneral : public AECInterface {
public:
    DualAFGeneral(int nummics, int numrefs, int numbins, int aflen, int level);
    ~DualAFGeneral() override;
    DualAFGeneral(const DualAFGeneral&) = delete;
    DualAFGeneral& operator=(const DualAFGeneral&) = delete;

    int numMics() const override;
    int numRefs() const override;
    int numBins() const override;
    int delay() const override;
    void process(const ComplexMatrix* mic, const ComplexMatrix* ref, ComplexMatrix* nearend,
                 ComplexMatrix* echo) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

    // Tuning array for every core: count, then settings 1 to 12.
    void setParameters(const float* extraparams);

private:
    DualAFGeneralPrivate* pp;
};

}  // namespace aec
}  // namespace vexal
