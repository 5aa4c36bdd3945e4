#pragma once

#include "vexal/vad/VADInterface.h"

namespace vexal {
struct Params;
}

namespace vexal {
namespace vad {

struct DominantVADPrivate;

// Speech probability from the level of the first channel: the smoothed block
// level in dB drives a two-state model whose upper state stands for speech.
class DominantVAD : public VADInterface {
public:
    DominantVAD(const Params* params, int numbins);
    ~DominantVAD() override;
    DominantVAD(const DominantVAD&) = delete;
    DominantVAD& operator=(const DominantVAD&) = delete;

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
    DominantVADPrivate* pp;
};

}  // namespace vad
}  // namespace vexal
