#pragma once

// Shared helpers of the mode, facade and time-domain stage tests.
#include "vexal/Params.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace modetest {

// A configuration record read from the given text (defaults for what it leaves out).
inline std::unique_ptr<vexal::Params> paramsFrom(const std::string& text)
{
    char name[] = "/tmp/mode_test_conf_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return nullptr;
    const ssize_t n = write(fd, text.data(), text.size());
    close(fd);
    std::unique_ptr<vexal::Params> p;
    try {
        if (n == static_cast<ssize_t>(text.size()))
            p = std::make_unique<vexal::Params>(name);
    } catch (...) {
        std::remove(name);
        throw;
    }
    std::remove(name);
    return p;
}

// The engine error raised by f, or "" when it raised nothing.
inline std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const char* text) {
        return text;
    }
    return "";
}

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
