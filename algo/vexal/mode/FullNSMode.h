#pragma once

#include "vexal/mode/ModeInterface.h"

namespace vexal {
struct Params;
class Vector;
namespace mode {

struct FullNSModePrivate;

// The general chain with residual-echo and noise suppression moved ahead of the
// adaptive beamformer, onto every pre-beamformer output.
class FullNSMode : public ModeInterface {
public:
    // params is the engine's record and must outlive the mode; pilots may be null.
    // fixedWindow selects window type 1 (0.01 s) or 4 (0.02 s) for the filter banks.
    FullNSMode(Params* params, Vector* pilots, bool fixedWindow);
    ~FullNSMode() override;
    FullNSMode(const FullNSMode&) = delete;
    FullNSMode& operator=(const FullNSMode&) = delete;

    int numMics() const override;
    int numRefs() const override;
    int numOuts() const override;
    int inputBlockSize() const override;
    int outputBlockSize() const override;
    int delay() const override;
    void lock(int n, const float* kwlen) override;
    void unlock(int n) override;
    float look(int n) override;
    void setLook(int n, float azimuth) override;
    void process(float* block, float* out) override;
    float doa(int n) override;
    void resetDoa() override;
    float volume(int n) override;
    float prob(int n) override;
    void save(std::ostream& out) override;
    void load(std::istream& in) override;

private:
    FullNSModePrivate* pp;
};

}  // namespace mode
}  // namespace vexal
