#pragma once

#include "vexal/aec/AECInterface.h"

namespace vexal {
namespace aec {

struct AECBypassPrivate;

// Pass-through echo canceller: the near end is the microphone block, the echo
// estimate is left alone.
class AECBypass : public AECInterface {
public:
    AECBypass(int nummics, int numrefs, int numbins);
    ~AECBypass() override;
    AECBypass(const AECBypass&) = delete;
    AECBypass& operator=(const AECBypass&) = delete;

    int numMics() const override;
    int numRefs() const override;
    int numBins() const override;
    int delay() const override;
    void process(const ComplexMatrix* mic, const ComplexMatrix* ref, ComplexMatrix* nearend,
                 ComplexMatrix* echo) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    AECBypassPrivate* pp;
};

}  // namespace aec
}  // namespace vexal
