#pragma once

#include "vexal/ssl/SSLInterface.h"

namespace vexal {
struct Params;
namespace mode {
class VADAlgorithm;
}
}  // namespace vexal

namespace vexal {
namespace ssl {

struct SubbandSRPPrivate;

// Steered response power with phase transform over the bins of a band: every
// block adds the bins' spatial covariance (weighted by the detector's speech
// probability when a detector is configured); a direction request scores every
// azimuth of the grid and returns the best. Every output gets the same
// direction. Settings outside what it can take are refused with a
// "vexal, SubbandSRP" error.
class SubbandSRP : public SSLInterface {
public:
    SubbandSRP(const Params* params, mode::VADAlgorithm* vad);
    // Bytes of state the localiser holds for a grid of numscans over numbins bins.
    static double stateBytes(int nummics, int numscans, int numbins);
    ~SubbandSRP() override;
    SubbandSRP(const SubbandSRP&) = delete;
    SubbandSRP& operator=(const SubbandSRP&) = delete;

    int numMics() const override;
    int numOuts() const override;
    int numBins() const override;
    // The number of grid points.
    int delay() const override;
    void process(const ComplexMatrix* data) override;
    float doa(int n, int* index, float* value) override;
    void resetDoa() override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    SubbandSRPPrivate* pp;
};

}  // namespace ssl
}  // namespace vexal
