/*
 * Declares the do-nothing variant of DRInterface, for callers that need a working stage without
 * any processing. Copying is disabled because the destructor frees pp, and two owners would free
 * it twice.
 */
#pragma once

#include "vexal/dr/DRInterface.h"

namespace vexal {
namespace dr {

struct DRBypassPrivate;

// Pass-through dereverberation: the block is left unchanged.
class DRBypass : public DRInterface {
public:
    DRBypass(int numchs, int numbins);
    ~DRBypass() override;
    DRBypass(const DRBypass&) = delete;
    DRBypass& operator=(const DRBypass&) = delete;

    int numChannels() const override;
    int numBins() const override;
    int delay() const override;
    void process(ComplexMatrix* data) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    DRBypassPrivate* pp;
};

}  // namespace dr
}  // namespace vexal
