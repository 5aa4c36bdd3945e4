/*
 * Declares a beamformer that passes microphones straight through, for use wherever a BFInterface
 * is expected. Its dimensions are fixed at construction and kept behind a private pointer.
 */
#pragma once

#include "vexal/bf/BFInterface.h"

namespace vexal {
namespace bf {

struct BFBypassPrivate;

// Pass-through beamformer: output n is microphone n (numOuts <= numMics).
class BFBypass : public BFInterface {
public:
    BFBypass(int nummics, int numouts, int numbins);
    ~BFBypass() override;
    // The object owns pp and deletes it, so a member-wise copy would free it twice.
    BFBypass(const BFBypass&) = delete;
    BFBypass& operator=(const BFBypass&) = delete;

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
    BFBypassPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
