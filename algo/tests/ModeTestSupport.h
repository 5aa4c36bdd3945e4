#pragma once

// Shared helpers of the mode, facade and time-domain stage tests.
#include "ConfigTestSupport.h"
#include "vexal/Params.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace modetest {

// Configuration records from text and engine error texts, as the other engine tests use them.
using testsupport::errorOf;
using testsupport::paramsFrom;

// Interleaved sine of the given channels (all channels the same tone).
inline std::vector<float> sine(int numframes, int numchs, float freq, float fs, float amp, float phase = 0.0f)
{
    std::vector<float> x(static_cast<size_t>(numframes) * numchs);
    for (int i = 0; i < numframes; ++i)
        for (int c = 0; c < numchs; ++c)
            x[static_cast<size_t>(i) * numchs + c] =
                amp * static_cast<float>(std::sin(2.0 * M_PI * freq * i / fs + phase));
    return x;
}

// RMS of channel c over frames [from, to).
inline double rms(const std::vector<float>& x, int numchs, int c, int from, int to)
{
    double s = 0.0;
    for (int i = from; i < to; ++i) {
        const double v = x[static_cast<size_t>(i) * numchs + c];
        s += v * v;
    }
    return std::sqrt(s / (to - from));
}

}  // namespace modetest
