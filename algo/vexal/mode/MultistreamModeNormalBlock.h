#pragma once

#include "vexal/mode/ModeInterface.h"

namespace vexal {
struct Params;
class Vector;
namespace mode {

struct MultistreamPrivate;

// Mode 9: streams 1 and 2 from a two-input beamformer on the first and last
// microphone, stream 3 from the keyword-triggered beamformer over all
// microphones, and with four outputs the speech probability as channel 4.
class MultistreamModeNormalBlock : public ModeInterface {
public:
    // fixedWindow: the filter bank's window type follows the block size (0.01 or 0.02 s only).
    MultistreamModeNormalBlock(Params* params, Vector* pilots, bool fixedWindow);
    ~MultistreamModeNormalBlock() override;
    MultistreamModeNormalBlock(const MultistreamModeNormalBlock&) = delete;
    MultistreamModeNormalBlock& operator=(const MultistreamModeNormalBlock&) = delete;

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
    void release();

    MultistreamPrivate* pp;
};

}  // namespace mode
}  // namespace vexal
