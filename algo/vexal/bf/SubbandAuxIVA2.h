#pragma once

#include "vexal/bf/BFInterface.h"

namespace vexal {
namespace bf {

struct SubbandAuxIVA2Private;

// Two microphones into two outputs by two-source IVA over 32-point sequences of
// each of 160 subband bins; weights shared by all bins from the outputs' energy.
class SubbandAuxIVA2 : public BFInterface {
public:
    // fftsize sets the second-level transform (32 from the stage holder); flag has no effect.
    SubbandAuxIVA2(int fftsize, bool flag);
    ~SubbandAuxIVA2() override;
    SubbandAuxIVA2(const SubbandAuxIVA2&) = delete;
    SubbandAuxIVA2& operator=(const SubbandAuxIVA2&) = delete;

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
    SubbandAuxIVA2Private* pp;
};

}  // namespace bf
}  // namespace vexal
