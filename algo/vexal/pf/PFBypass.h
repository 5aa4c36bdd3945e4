/*
 * Declares the post-filter that does no work on a block and reports a delay of zero.
 */
#pragma once

#include "vexal/pf/PFInterface.h"

namespace vexal {
namespace pf {

struct PFBypassPrivate;

// Pass-through post-filter: the block is left unchanged.
class PFBypass : public PFInterface {
public:
    PFBypass(int numchs, int numbins);
    ~PFBypass() override;
    // The object owns pp and deletes it once, so copies, which would share the pointer, are ruled
    // out.
    PFBypass(const PFBypass&) = delete;
    PFBypass& operator=(const PFBypass&) = delete;

    int numChannels() const override;
    int numBins() const override;
    int delay() const override;
    void process(ComplexMatrix* data) override;
    void lock(int n, const float* kwlen) override;
    void unlock(int n) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    PFBypassPrivate* pp;
};

}  // namespace pf
}  // namespace vexal
