#pragma once

#include "vexal/vad/VADInterface.h"

namespace vexal {
struct Params;
}

namespace vexal {
namespace vad {

struct SRPPHATVADPrivate;

// Speech probability of a look sector: the largest phase-normalised steered
// response over a fan of directions around the look azimuth drives a two-state
// model. Settings the detector cannot take are refused with a "vexal, SRPPHATVAD" error.
class SRPPHATVAD : public VADInterface {
public:
    explicit SRPPHATVAD(const Params* params);
    ~SRPPHATVAD() override;
    SRPPHATVAD(const SRPPHATVAD&) = delete;
    SRPPHATVAD& operator=(const SRPPHATVAD&) = delete;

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

    // The model's parameters on standard output (diagnostics).
    void print() const;

private:
    SRPPHATVADPrivate* pp;
};

}  // namespace vad
}  // namespace vexal
