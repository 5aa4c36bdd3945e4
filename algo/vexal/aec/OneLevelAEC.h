#pragma once

#include "vexal/aec/AECInterface.h"

namespace vexal {
namespace aec {

struct OneLevelAECPrivate;

// Per-bin multichannel echo filter over the stacked recent blocks of all
// references, by weighted recursive least squares (forget 0.995, each block
// weighted by a negative power of its residual energy).
class OneLevelAEC : public AECInterface {
public:
    // taps of 0 or less select 16; a stacked length whose state would pass the
    // engine's state budget is refused.
    OneLevelAEC(int nummics, int numrefs, int numbins, int taps);
    // Bytes of state the canceller holds with taps blocks per reference.
    static double stateBytes(int nummics, int numrefs, int numbins, int taps);
    ~OneLevelAEC() override;
    OneLevelAEC(const OneLevelAEC&) = delete;
    OneLevelAEC& operator=(const OneLevelAEC&) = delete;

    int numMics() const override;
    int numRefs() const override;
    int numBins() const override;
    int delay() const override;
    void process(const ComplexMatrix* mic, const ComplexMatrix* ref, ComplexMatrix* nearend,
                 ComplexMatrix* echo) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

    int taps() const;

private:
    OneLevelAECPrivate* pp;
};

}  // namespace aec
}  // namespace vexal
