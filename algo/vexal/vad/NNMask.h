#pragma once

#include "vexal/vad/VADInterface.h"

namespace vexal {
class Vector;
}

namespace vexal {
namespace vad {

struct NNMaskPrivate;

// Mask-model detector: takes a model folder and reports a per-bin mask that
// nothing fills, so every probability is 0 (times the pilot value when given).
// Works on 160-bin blocks only; other bin counts are refused with a
// "vexal, NNMask" error.
class NNMask : public VADInterface {
public:
    NNMask(const char* modeldir, int nummics, Vector* pilots, int numbins);
    ~NNMask() override;
    NNMask(const NNMask&) = delete;
    NNMask& operator=(const NNMask&) = delete;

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
    NNMaskPrivate* pp;
};

}  // namespace vad
}  // namespace vexal
