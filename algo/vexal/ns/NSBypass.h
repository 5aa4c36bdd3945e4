/*
 * Declares the suppressor whose process has an empty body, with its three dimensions kept behind
 * an opaque pointer.
 */
#pragma once

#include "vexal/ns/NSInterface.h"

namespace vexal {
namespace ns {

struct NSBypassPrivate;

// Pass-through suppressor: the near end is left unchanged.
class NSBypass : public NSInterface {
public:
    NSBypass(int numchs, int numrefs, int numbins);
    ~NSBypass() override;
    // Copying is deleted because the destructor deletes pp, so two objects sharing one pointer
    // would free it twice.
    NSBypass(const NSBypass&) = delete;
    NSBypass& operator=(const NSBypass&) = delete;

    int numChannels() const override;
    int numRefs() const override;
    int numBins() const override;
    int delay() const override;
    void lock(int n, const float* kwlen) override;
    void unlock(int n) override;
    void process(ComplexMatrix* nearend, const ComplexMatrix* ref, const ComplexMatrix* echo) override;
    void save(std::ostream& out) const override;
    void load(std::istream& in) override;

private:
    NSBypassPrivate* pp;
};

}  // namespace ns
}  // namespace vexal
