#pragma once

#include "vexal/aec/AECInterface.h"

namespace vexal {
namespace aec {

struct TwoLevelAECPrivate;

// Long echo paths as a filter along the block sequence of every bin, learnt in
// a second block-rate transform (level 1, a few bins per block) and applied by
// a block mixer; a second core over the bins removes what is left (level 2).
// The output describes the previous block.
class TwoLevelAEC : public AECInterface {
public:
    // aflen 0 to 100 blocks (0: 16); a state past the engine's budget is refused.
    TwoLevelAEC(int nummics, int numrefs, int numbins, int aflen);
    // Bytes of state the canceller holds with an aflen in [0, 100].
    static double stateBytes(int nummics, int numrefs, int numbins, int aflen);
    ~TwoLevelAEC() override;
    TwoLevelAEC(const TwoLevelAEC&) = delete;
    TwoLevelAEC& operator=(const TwoLevelAEC&) = delete;

    int numMics() const override;
    int numRefs() const override;
    int numBins() const override;
    int delay() const override;
    void process(const ComplexMatrix* mic, const ComplexMatrix* ref, ComplexMatrix* nearend,
                 ComplexMatrix* echo) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

    // Second-level transform size and mixer taps.
    int transformSize() const;
    int mixerTaps() const;

private:
    TwoLevelAECPrivate* pp;
};

}  // namespace aec
}  // namespace vexal
