#pragma once

#include "vexal/dr/DRInterface.h"

namespace vexal {
class ComplexTensor3;
namespace dr {

struct WPEPrivate;

// Weighted prediction error dereverberation, adapted online by recursive least
// squares per bin: each channel's current value is predicted from all
// channels' values of taps blocks ending delay + 1 blocks back, and the
// prediction error is the output.
//
// delay 0 selects 3 at 160 bins, 1 at 320, else 0; taps 0 selects 5; level 0
// selects 1, and numbins / level bins are updated per block. The inverse
// correlations are kept bounded while the input is silent. Negative delays or
// taps, and stacked regressors too large to track per bin, are refused with a
// "vexal, WPE" error.
class WPE : public DRInterface {
public:
    WPE(int numchs, int numbins, int delay, int taps, int level);
    ~WPE() override;
    WPE(const WPE&) = delete;
    WPE& operator=(const WPE&) = delete;

    int numChannels() const override;
    int numBins() const override;
    int delay() const override;
    void process(ComplexMatrix* data) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

    // Prediction filters G, numbins x numchs x (numchs x taps): the error is
    // x - sum conj(G) x~, x~ the stored blocks oldest first. For measurements.
    const ComplexTensor3* filters() const;
    int predictionDelay() const;
    int taps() const;

private:
    void update(int bin, const ComplexMatrix* data);

    WPEPrivate* pp;
};

}  // namespace dr
}  // namespace vexal
