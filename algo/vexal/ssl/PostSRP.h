#pragma once

#include "vexal/ssl/SSLInterface.h"

namespace vexal {
struct Params;
namespace mode {
class BFAlgorithm;
}
namespace ssl {

struct PostSRPPrivate;

// Direction of each output of a separating beamformer from the steering data it
// keeps: the grid azimuth whose steering vectors best match the output's
// transfer vectors over the configured band.
class PostSRP : public SSLInterface {
public:
    // bf is borrowed and must outlive the localiser.
    // A steering grid past the engine's budget is refused with a "vexal, PostSRP" error.
    PostSRP(const Params* params, mode::BFAlgorithm* bf);
    // Bytes of state the localiser holds for a grid of numscans over numbins bins.
    static double stateBytes(int nummics, int numscans, int numbins);
    ~PostSRP() override;
    PostSRP(const PostSRP&) = delete;
    PostSRP& operator=(const PostSRP&) = delete;

    int numMics() const override;
    int numOuts() const override;
    int numBins() const override;
    int delay() const override;
    void process(const ComplexMatrix* data) override;
    float doa(int n, int* pidx, float* pval) override;
    void resetDoa() override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    PostSRPPrivate* pp;
};

}  // namespace ssl
}  // namespace vexal
