/*
 * Fulfils the detector interface with fixed answers, so a caller can keep its usual sequence of
 * calls while the block data has no influence.
 */
#pragma once

#include "vexal/vad/VADInterface.h"

namespace vexal {
namespace vad {

struct VADBypassPrivate;

// Pass-through detector: no direction, speech probability 0 everywhere.
class VADBypass : public VADInterface {
public:
    // Each size must be greater than 0.
    VADBypass(int nummics, int numouts, int numbins);
    ~VADBypass() override;
    // The destructor deletes pp, so a copied object would delete it a second time.
    VADBypass(const VADBypass&) = delete;
    VADBypass& operator=(const VADBypass&) = delete;

    int numMics() const override;
    int numOuts() const override;
    int numBins() const override;
    int delay() const override;
    float look(int n) const override;
    void setLook(int n, float azimuth) override;
    void lock(int n, const float* kwlen) override;
    void unlock(int n) override;
    void process(const ComplexMatrix* data) override;
    float binProb(int n, int bin) const override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    VADBypassPrivate* pp;
};

}  // namespace vad
}  // namespace vexal
