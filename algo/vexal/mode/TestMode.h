#pragma once

#include "vexal/mode/ModeInterface.h"

namespace vexal {
struct Params;
namespace mode {

class Decimator;
class TestItem;

// Mode 3: the microphone test. Every block is decimated to 16 kHz and handed
// to the items of test_items in order; their tables go to standard output
// when the mode is destroyed.
class TestMode : public ModeInterface {
public:
    // params is the engine's record and must outlive the mode.
    explicit TestMode(const Params* params);
    ~TestMode() override;
    TestMode(const TestMode&) = delete;
    TestMode& operator=(const TestMode&) = delete;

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
    // Channel (mics first, then references) held non-finite input that its source replaced.
    void markNonFinite(int channel);

private:
    void release();

    const Params* params;
    Decimator* decimator = nullptr;
    int numItems = 0;
    TestItem** items = nullptr;
};

}  // namespace mode
}  // namespace vexal
