#pragma once

#include "vexal/bf/BFInterface.h"

namespace vexal {
namespace bf {

struct TwoLevelIVAPrivate;

// Blind convolutive IVA per subband bin over a second-level transform; level 2
// separates the mixer's output once more with a core over the subband bins.
class TwoLevelIVA : public BFInterface {
public:
    // sslflag: keep steering data for the post-beamformer localiser.
    TwoLevelIVA(int nummics, int numbins, int fcausallen, int level, bool sslflag);
    // Bytes of state such a beamformer holds, for any fcausallen >= 0.
    static double stateBytes(int nummics, int numbins, int fcausallen);
    ~TwoLevelIVA() override;
    TwoLevelIVA(const TwoLevelIVA&) = delete;
    TwoLevelIVA& operator=(const TwoLevelIVA&) = delete;

    int numMics() const override;
    int numOuts() const override;
    int numBins() const override;
    int delay() const override;
    void lock(int n, const float* kwlen) override;
    void unlock(int n) override;
    float look(int n) const override;
    void setLook(int n, float azimuth) override;
    void process(const ComplexMatrix* in, ComplexMatrix* out) override;
    ComplexTensor3* sslData() override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    TwoLevelIVAPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
