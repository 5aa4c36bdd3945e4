#pragma once

namespace vexal {
struct Params;
namespace mode {

struct VolumeCalculatorPrivate;

// Per-channel level of one time-domain block at the point volume_position names:
// 0 microphones, 1 synthesized outputs, 2 outputs after gain control.
class VolumeCalculator {
public:
    // params is read on every call and must outlive the meter.
    VolumeCalculator(const Params* params, int blocksize);
    ~VolumeCalculator();
    VolumeCalculator(const VolumeCalculator&) = delete;
    VolumeCalculator& operator=(const VolumeCalculator&) = delete;

    void calculate(const float* block);
    float volume(int n) const;

private:
    VolumeCalculatorPrivate* pp;
};

}  // namespace mode
}  // namespace vexal
