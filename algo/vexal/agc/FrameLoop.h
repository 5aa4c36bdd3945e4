#pragma once

#include "vexal/util/Conversions.h"

#include <cstdint>

namespace vexal {
namespace agc {

constexpr int kSubframe = 160;

// Runs step(channel, subframe) on every 160-sample subframe of each channel of
// an interleaved block, converted to 16 bits and back in place of the channel.
// A subframe whose step fails comes out silent, never as the unprocessed input.
// Returns the number of failed subframes.
template <typename Step>
int processSubframes(const float* in, float* out, int numchs, int blocksize, int16_t* work, Step step)
{
    int failures = 0;
    for (int c = 0; c < numchs; ++c) {
        for (int j = 0; j < blocksize; ++j)
            work[j] = floatToInt16Sample(in[c + j * numchs]);
        for (int s = 0; s + kSubframe <= blocksize; s += kSubframe) {
            if (step(c, work + s) != 0) {
                ++failures;
                for (int j = 0; j < kSubframe; ++j)
                    work[s + j] = 0;
            }
        }
        for (int j = 0; j < blocksize; ++j)
            out[c + j * numchs] = int16SampleToFloat(work[j]);
    }
    return failures;
}

}  // namespace agc
}  // namespace vexal
