/*
 * Declares a detector whose answers come from outside: block data, look direction and keyword lock
 * have no effect on them.
 */
#pragma once

#include "vexal/vad/VADInterface.h"

namespace vexal {
class Vector;
}

namespace vexal {
namespace vad {

struct PilotVADPrivate;

// Reports the host's pilot values, one per output, for every bin.
class PilotVAD : public VADInterface {
public:
    // The pilot must not be null and must stay alive as long as the detector, which reads it
    // through the pointer.
    PilotVAD(int nummics, int numbins, Vector* pilot);
    ~PilotVAD() override;
    // A copy would free the same private struct twice.
    PilotVAD(const PilotVAD&) = delete;
    PilotVAD& operator=(const PilotVAD&) = delete;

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
    PilotVADPrivate* pp;
};

}  // namespace vad
}  // namespace vexal
