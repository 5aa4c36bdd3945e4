#pragma once

#include "vexal/Params.h"
#include "vexal/util/Numeric.h"

#include <cstddef>
#include <vector>

namespace vexal {
namespace mode {

// One measurement of the microphone test mode: fed every 16 kHz block of
// nummics + numrefs interleaved channels, prints its table when reported.
class TestItem {
public:
    virtual ~TestItem() {}
    virtual int blockSize() const = 0;
    // block may be filtered in place; out is the mode's output buffer or null.
    virtual void process(float* block, float* out) = 0;
    virtual void report() = 0;
    // The channel held a non-finite sample before it reached the mode (the
    // source replaced it): every verdict on it fails.
    virtual void markNonFinite(int) {}
};

// int(fsout x block_size), the product in single precision.
inline int testBlockSize(const Params* p)
{
    return static_cast<int>(static_cast<float>(p->fsout) * p->block_size);
}

// Marks every channel of an interleaved block that holds a NaN or an infinity
// (those that bad has an entry for).
inline void markNonFiniteChannels(const float* block, int frames, int numchs, std::vector<bool>* bad)
{
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < numchs; ++c)
            if (static_cast<size_t>(c) < bad->size() && isNanOrInf(block[f * numchs + c]))
                (*bad)[static_cast<size_t>(c)] = true;
}

inline const char* verdict(bool failed)
{
    return failed ? "FAILED" : "PASSED";
}

}  // namespace mode
}  // namespace vexal
