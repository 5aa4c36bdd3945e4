#pragma once

#include "vexal/dr/DRInterface.h"

namespace vexal {
namespace dr {

struct TwoLevelDRPrivate;

// Per channel and bin, predicts the previous block from older blocks of the
// same channel and subtracts the prediction. The multi-tap predictor is fitted
// on a second level (an FFT over the last e blocks of a bin, one reweighted
// single-tap predictor per second-level bin), brought back to block taps, and
// a first-level single-tap predictor refines the result. Output one block
// late; a sixteenth of the bins is re-solved per block.
//
// aflen: taps of the predictor (0: 16). Negative or above 256, or a state past
// the engine's budget, is refused with a "vexal, TwoLevelDR" error.
class TwoLevelDR : public DRInterface {
public:
    TwoLevelDR(int numchs, int numbins, int aflen);
    // Bytes of state the dereverberator holds with an aflen in [0, 256].
    static double stateBytes(int numchs, int numbins, int aflen);
    ~TwoLevelDR() override;
    TwoLevelDR(const TwoLevelDR&) = delete;
    TwoLevelDR& operator=(const TwoLevelDR&) = delete;

    int numChannels() const override;
    int numBins() const override;
    // One block.
    int delay() const override;
    void process(ComplexMatrix* data) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    void resolve(int bin);

    TwoLevelDRPrivate* pp;
};

}  // namespace dr
}  // namespace vexal
