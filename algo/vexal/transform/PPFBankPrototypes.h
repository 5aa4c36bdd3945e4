#pragma once

namespace vexal {
namespace transform {

// Window types of the polyphase filter bank. A type of its own, so that the
// constructors by window type and by block size stay apart.
enum PPFWindowType {
    PPF_WINDOW_0 = 0,
    PPF_WINDOW_1 = 1,
    PPF_WINDOW_2 = 2,
    PPF_WINDOW_3 = 3,
    PPF_WINDOW_4 = 4,
    PPF_WINDOW_5 = 5,
    PPF_WINDOW_6 = 6,
};

struct PPFWindowLayout {
    int hop;     // N: new samples per call and bins per channel
    int blocks;  // K: prototype length in hops
    int delay;   // analysis plus synthesis delay in samples
    int offset;  // first tap in kPPFBankPrototypes
};

const int kPPFWindowTypes = 7;
const int kPPFPrototypeTaps = 13760;

const PPFWindowLayout kPPFWindowLayouts[kPPFWindowTypes] = {
    {160, 6, 160, 0},     {160, 6, 480, 960},    {320, 4, 960, 1920}, {320, 6, 320, 3200},
    {320, 6, 960, 5120},  {480, 6, 480, 7040},   {640, 6, 640, 9920},
};

// The seven prototype low-pass filters, type after type (generated data).
extern const float kPPFBankPrototypes[kPPFPrototypeTaps];

// Window type chosen by block size, -1 for an unsupported size.
inline int ppfWindowTypeForBlockSize(int blocksize)
{
    switch (blocksize) {
    case 160:
        return 0;
    case 320:
        return 3;
    case 480:
        return 5;
    case 640:
        return 6;
    default:
        return -1;
    }
}

}  // namespace transform
}  // namespace vexal
