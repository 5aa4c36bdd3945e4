#pragma once

#include "vexal/mode/ModeInterface.h"

namespace vexal {
struct Params;
class Vector;
namespace mode {

struct MISOModePrivate;

// Many microphones, one enhanced output, no pre-beamformer; a second output
// channel carries the block's speech probability.
class MISOMode : public ModeInterface {
public:
    // The mode keeps its own copy of params; pilots may be null.
    MISOMode(Params* params, Vector* pilots);
    ~MISOMode() override;
    MISOMode(const MISOMode&) = delete;
    MISOMode& operator=(const MISOMode&) = delete;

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
    MISOModePrivate* pp;
};

}  // namespace mode
}  // namespace vexal
