#pragma once

#include "vexal/mode/ModeInterface.h"

namespace vexal {
struct Params;
class Vector;
namespace mode {

struct GeneralModePrivate;

// The default chain: decimation, high-pass, delay alignment, analysis, fixed
// pre-beamformer, echo cancellation, dereverberation, VAD, beamforming,
// localisation, suppression, post-filter, synthesis and gain control.
class GeneralMode : public ModeInterface {
public:
    // params is the engine's record and must outlive the mode; pilots may be null.
    GeneralMode(Params* params, Vector* pilots);
    ~GeneralMode() override;
    GeneralMode(const GeneralMode&) = delete;
    GeneralMode& operator=(const GeneralMode&) = delete;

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
    GeneralModePrivate* pp;
};

}  // namespace mode
}  // namespace vexal
