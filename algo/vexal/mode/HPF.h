#pragma once

namespace vexal {
namespace mode {

struct HPFPrivate;

// Third-order recursive high-pass filter at 16 kHz; hpf_power 0 passes the signal,
// 1 to 10 select cut-offs from 50 to 275 Hz.
class HPF {
public:
    HPF(int numchs, int hpfPower);
    ~HPF();
    HPF(const HPF&) = delete;
    HPF& operator=(const HPF&) = delete;

    // out may be in.
    void process(const float* in, float* out, int numframes);

private:
    HPFPrivate* pp;
};

}  // namespace mode
}  // namespace vexal
