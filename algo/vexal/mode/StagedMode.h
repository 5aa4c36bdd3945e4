#pragma once

#include "vexal/mode/ModeInterface.h"

namespace vexal {
struct Params;
namespace mode {

struct ModeStages;

// What the chain modes share: the stages they own and the slots and block steps
// that read them alike. Each mode builds its stages and runs its block itself.
class StagedMode : public ModeInterface {
public:
    // Frees every stage built, even when the mode's constructor stopped half-way.
    ~StagedMode() override;
    StagedMode(const StagedMode&) = delete;
    StagedMode& operator=(const StagedMode&) = delete;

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
    float doa(int n) override;
    void resetDoa() override;
    float volume(int n) override;
    float prob(int n) override;
    void save(std::ostream& out) override;
    void load(std::istream& in) override;

protected:
    explicit StagedMode(bool suppressorFirst);

    // Decimator, high-pass filter and, with references, the delay estimator.
    void buildFrontEnd(const Params& p);
    // The analysis block with the microphone and reference views pointed at their rows.
    void buildBoundViews(const Params& p, int numbins);

    // Decimation, high-pass, alignment, the microphone meter and analysis.
    void analyzeBlock(float* block);
    // Dereverberation, VAD and the fixed gain on the near-end spectra.
    void enhanceNear();
    // Synthesis into block, the output meters and gain control.
    void synthesizeBlock(float* block);
    // The numOuts() x outputBlockSize() output, when out is given and distinct.
    void copyOut(const float* block, float* out) const;

    ModeStages* pp;
};

}  // namespace mode
}  // namespace vexal
