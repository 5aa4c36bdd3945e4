/*
 * Declares a localiser that satisfies SSLInterface while keeping no signal state, so callers can
 * hold one where no direction estimate is needed.
 */
#pragma once

#include "vexal/ssl/SSLInterface.h"

namespace vexal {
namespace ssl {

struct SSLBypassPrivate;

// Pass-through localiser: every output reports 0 degrees.
class SSLBypass : public SSLInterface {
public:
    SSLBypass(int nummics, int numouts, int numbins);
    ~SSLBypass() override;
    SSLBypass(const SSLBypass&) = delete;
    SSLBypass& operator=(const SSLBypass&) = delete;

    int numMics() const override;
    int numOuts() const override;
    int numBins() const override;
    int delay() const override;
    void process(const ComplexMatrix* data) override;
    float doa(int n, int* index, float* value) override;
    void resetDoa() override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    // Owned; copying is deleted because two objects would otherwise free the same block.
    SSLBypassPrivate* pp;
};

}  // namespace ssl
}  // namespace vexal
