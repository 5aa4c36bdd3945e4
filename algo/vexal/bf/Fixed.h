#pragma once

#include "vexal/bf/BFInterface.h"

namespace vexal {
namespace bf {

struct FixedPrivate;

// Table of precomputed beamformers read from a file: one weight per look,
// microphone and bin. Each output is steered to one look; without a file the
// microphone rows pass through.
class Fixed : public BFInterface {
public:
    // numouts 0: one output per look (per microphone without a file). A null or
    // empty path means no file.
    Fixed(int nummics, int numouts, int numbins, const char* path);
    ~Fixed() override;
    Fixed(const Fixed&) = delete;
    Fixed& operator=(const Fixed&) = delete;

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
    int nearestLook(float azimuth) const;

    FixedPrivate* pp;
};

}  // namespace bf
}  // namespace vexal
