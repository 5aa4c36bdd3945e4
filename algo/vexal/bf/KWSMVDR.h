#pragma once

#include "vexal/bf/BFInterface.h"

namespace vexal {
namespace bf {

struct KWSMVDRPrivate;

// Keyword-triggered multi-block MVDR beamformer with one output, looking at
// the current block of every microphone (steering vector 1 on the current
// block, 0 on the older ones).
//
// It keeps the last 200 input blocks. lock() - a keyword has just ended -
// folds the stacked windows that lie before the keyword into the noise
// covariance R; the next 32 blocks then re-solve the filter
// w = sqrt(M) P d / (d^H P d), P = (R + 1e-5 I)^-1, a thirty-second of the
// bins per block. Between keywords the filter stays fixed; before the first
// one it is delay-and-sum (the microphone sum over sqrt(M)).
//
// power is the number of taps L (0 or less: 4). Tap counts beyond the history,
// stacked vectors too large to invert per bin, or a state past the engine's
// budget, are refused with a "vexal, KWSMVDR" error.
class KWSMVDR : public BFInterface {
public:
    KWSMVDR(int nummics, int numbins, int power);
    // Bytes of state the beamformer holds for these sizes.
    static double stateBytes(int nummics, int numbins, int power);
    ~KWSMVDR() override;
    KWSMVDR(const KWSMVDR&) = delete;
    KWSMVDR& operator=(const KWSMVDR&) = delete;

    int numMics() const override;
    int numOuts() const override;
    int numBins() const override;
    int delay() const override;
    // kwlen: keyword length in blocks (null, negative or not a number: 150);
    // windows newer than that are not folded.
    void lock(int n, const float* kwlen) override;
    void unlock(int n) override;
    float look(int n) const override;
    void setLook(int n, float azimuth) override;
    void process(const ComplexMatrix* in, ComplexMatrix* out) override;
    ComplexTensor3* sslData() override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    void refresh(int start, int len);

    KWSMVDRPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
