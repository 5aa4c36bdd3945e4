#pragma once

// Test tool: the microphone-test recordings. One clean recording of a source
// overhead of the default seven-microphone array (so it reaches every
// microphone at the same time): two low tones, a weak broadband component,
// and independent low-frequency sensor noise per microphone; and the faults a
// production line must catch, each injected into that one recording.

#include "../../algo/tests/TestRecording.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace mictest {

constexpr int kFs = 16000;
constexpr int kMics = 7;

struct Signal {
    int channels = kMics;
    int frames = 0;
    std::vector<float> samples;  // interleaved
    float& at(int f, int c) { return samples[static_cast<size_t>(f) * channels + c]; }
};

inline Signal cleanRecording(double seconds)
{
    Signal s;
    s.frames = static_cast<int>(seconds * kFs);
    s.samples.assign(static_cast<size_t>(s.frames) * kMics, 0.0f);
    testsupport::SeededNoise rng(5);
    // Broadband part: white noise through a gentle two-tap smoother, 30 dB down.
    std::vector<double> broad(static_cast<size_t>(s.frames));
    double prev = 0;
    for (double& v : broad) {
        const double w = rng.gaussian();
        v = 0.5 * (w + prev);
        prev = w;
    }
    for (int f = 0; f < s.frames; ++f) {
        const double t = static_cast<double>(f) / kFs;
        const double x = 0.22 * std::sin(2 * M_PI * 310 * t) + 0.09 * std::sin(2 * M_PI * 730 * t + 1.0) +
                         0.008 * broad[static_cast<size_t>(f)];
        for (int m = 0; m < kMics; ++m)
            s.at(f, m) = static_cast<float>(x);
    }
    // Sensor noise: independent, low-pass, about 16 dB below the tones.
    for (int m = 0; m < kMics; ++m) {
        double y = 0;
        for (int f = 0; f < s.frames; ++f) {
            y = 0.97 * y + 0.03 * rng.gaussian();
            s.at(f, m) += static_cast<float>(0.2 * y);
        }
    }
    return s;
}

// Zero-phase low-pass (a second-order section run forward and backward) of channel c.
inline void lowPass(Signal* s, int c, double cutoff)
{
    const double w0 = 2 * M_PI * cutoff / kFs, alpha = std::sin(w0) / (2 * 0.7071), cw = std::cos(w0);
    const double b0 = (1 - cw) / 2 / (1 + alpha), b1 = (1 - cw) / (1 + alpha), b2 = b0;
    const double a1 = -2 * cw / (1 + alpha), a2 = (1 - alpha) / (1 + alpha);
    for (int pass = 0; pass < 4; ++pass) {
        const bool backward = pass % 2 == 1;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (int k = 0; k < s->frames; ++k) {
            float& v = s->at(backward ? s->frames - 1 - k : k, c);
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = static_cast<float>(y);
        }
    }
}

// Fault names as the test table uses them.
inline Signal withFault(const Signal& clean, const std::string& fault, int channel)
{
    Signal s = clean;
    if (fault == "clipping") {
        // Driven into the converter's rails: 2 % of the samples end at full scale.
        float g = 1.0f;
        for (;; g *= 1.01f) {
            int over = 0;
            for (int f = 0; f < s.frames; ++f)
                over += std::fabs(g * clean.samples[static_cast<size_t>(f) * kMics + channel]) >= 0.995f;
            if (over >= s.frames / 50)
                break;
        }
        for (int f = 0; f < s.frames; ++f)
            s.at(f, channel) = std::fmax(-1.0f, std::fmin(32767.0f / 32768.0f, g * s.at(f, channel)));
    } else if (fault == "dropouts") {
        for (int f = 0; f < s.frames; ++f)
            if (f % 1600 >= 700 && f % 1600 < 780)  // 5 ms every 0.1 s
                s.at(f, channel) = 0.0f;
    } else if (fault == "delay") {
        for (int f = s.frames - 1; f >= 0; --f)
            s.at(f, channel) = f >= 16 ? s.at(f - 16, channel) : 0.0f;
    } else if (fault == "inverted") {
        for (int f = 0; f < s.frames; ++f)
            s.at(f, channel) = -s.at(f, channel);
    } else if (fault == "gain") {
        for (int f = 0; f < s.frames; ++f)
            s.at(f, channel) *= 2.0f;
    } else if (fault == "lowpass") {
        lowPass(&s, channel, 2000.0);
    } else if (fault == "duplicate") {
        for (int f = 0; f < s.frames; ++f)
            s.at(f, channel) = s.at(f, channel - 1);
    } else if (fault == "dead") {
        for (int f = 0; f < s.frames; ++f)
            s.at(f, channel) = 0.0f;
    } else if (fault == "nan") {
        for (int f = 4000; f < 4010; ++f)
            s.at(f, channel) = std::numeric_limits<float>::quiet_NaN();
    } else if (fault == "empty") {
        s.frames = 0;
        s.samples.clear();
    }
    return s;
}

inline std::string wavHeader(int channels, int frames, int bits, int format)
{
    std::string head;
    auto put = [&head](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            head.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const uint32_t bytes = static_cast<uint32_t>(frames) * channels * (bits / 8);
    head += "RIFF";
    put(36 + bytes, 4);
    head += "WAVEfmt ";
    put(16, 4);
    put(static_cast<uint32_t>(format), 2);
    put(static_cast<uint32_t>(channels), 2);
    put(kFs, 4);
    put(kFs * channels * (bits / 8), 4);
    put(static_cast<uint32_t>(channels * (bits / 8)), 2);
    put(static_cast<uint32_t>(bits), 2);
    head += "data";
    put(bytes, 4);
    return head;
}

// 16-bit PCM, or 32-bit float when the signal must carry non-finite values.
inline bool writeWav(const Signal& s, const std::string& path, bool asFloat)
{
    std::string data = wavHeader(s.channels, s.frames, asFloat ? 32 : 16, asFloat ? 3 : 1);
    for (float v : s.samples) {
        if (asFloat) {
            char b[4];
            std::memcpy(b, &v, 4);
            data.append(b, 4);
        } else {
            double x = std::floor(static_cast<double>(v) * 32768.0 + 0.5);
            x = x > 32767.0 ? 32767.0 : (x < -32768.0 ? -32768.0 : x);
            const int16_t i = static_cast<int16_t>(x);
            data.push_back(static_cast<char>(i & 0xff));
            data.push_back(static_cast<char>((i >> 8) & 0xff));
        }
    }
    return testsupport::writeFile(path, data);
}

}  // namespace mictest
