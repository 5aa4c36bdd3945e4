#pragma once

// Test tool: seeded echo-cancellation recordings. Loudspeaker references carry
// speech-like far-end signals that reach every microphone through a room-like
// impulse response (direct path plus an exponentially decaying tail); near-end
// speech arrives during a double-talk stretch; sensor noise sits at a fixed
// level; the echo path can change at a given time, and the loudspeaker can be
// driven into soft clipping. Every component is kept apart so that the
// measures below can compare an output with what it should hold.
//
// Reuses the seeded noise, geometry and fractional delays of TestRecording.h.

#include "TestRecording.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace testsupport {

struct EchoSetup {
    int fs = 16000;
    double seconds = 20.0;
    uint32_t seed = 11;
    int nummics = 1;
    int numrefs = 1;
    std::vector<Position> mics = defaultSevenMics();  // the first nummics are used
    // Far-end (loudspeaker) speech, RMS of each reference over its active parts.
    float farLevel = 0.1f;
    // Room impulse response: length, reverberation time, direct-path delay,
    // and the RMS of the echo at the microphones relative to the reference.
    double tailSeconds = 0.3;
    double rt60 = 0.25;
    double directDelaySeconds = 0.004;
    double directToReverberantDb = 0.0;
    float echoGain = 2.5f;
    // Near-end speech, RMS at the microphones while active, inside
    // [doubleTalkStart, doubleTalkEnd); none when the stretch is empty.
    float nearLevel = 0.05f;
    double doubleTalkStart = 8.0;
    double doubleTalkEnd = 11.0;
    // From this time on every echo path is another room response; none when
    // beyond the recording.
    double pathChangeTime = 13.0;
    // Sensor noise, RMS in dB relative to full scale.
    float noiseDbfs = -45.0f;
    // Soft clipping of the loudspeaker: y = tanh(drive x) / drive; 0 is linear.
    float clipDrive = 0.0f;
    // White noise instead of speech on the references.
    bool whiteFar = false;
};

struct EchoRecording {
    int fs = 0;
    int nummics = 0;
    int numrefs = 0;
    int frames = 0;
    // Interleaved frames: nummics microphones, then numrefs references.
    std::vector<float> samples;
    // Components per microphone, channel-major ([m * frames + n]).
    std::vector<float> echo;
    std::vector<float> nearend;
    std::vector<float> noise;
    // The references, channel-major.
    std::vector<float> far;

    int numChannels() const { return nummics + numrefs; }
    float mic(int m, int n) const { return samples[static_cast<size_t>(n) * numChannels() + m]; }
    const float* echoOf(int m) const { return &echo[static_cast<size_t>(m) * frames]; }
    const float* nearOf(int m) const { return &nearend[static_cast<size_t>(m) * frames]; }
};

namespace echodetail {

// In-place radix-2 transform; sign -1 forward, +1 inverse (unscaled).
inline void fft(std::vector<std::complex<double>>& a, int sign)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = sign * 2.0 * M_PI / static_cast<double>(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (size_t j = 0; j < len / 2; ++j) {
                const std::complex<double> u = a[i + j], v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Linear convolution of x with h, truncated to x's length (overlap-add).
inline std::vector<float> convolve(const std::vector<float>& x, const std::vector<float>& h)
{
    size_t n = 1;
    while (n < 2 * h.size())
        n <<= 1;
    const size_t hop = n - h.size() + 1;
    std::vector<std::complex<double>> H(n);
    for (size_t i = 0; i < h.size(); ++i)
        H[i] = h[i];
    fft(H, -1);
    std::vector<double> y(x.size() + n, 0.0);
    std::vector<std::complex<double>> X(n);
    for (size_t start = 0; start < x.size(); start += hop) {
        std::fill(X.begin(), X.end(), std::complex<double>(0.0, 0.0));
        for (size_t i = 0; i < hop && start + i < x.size(); ++i)
            X[i] = x[start + i];
        fft(X, -1);
        for (size_t i = 0; i < n; ++i)
            X[i] *= H[i];
        fft(X, +1);
        for (size_t i = 0; i < n; ++i)
            y[start + i] += X[i].real() / static_cast<double>(n);
    }
    return std::vector<float>(y.begin(), y.begin() + static_cast<long>(x.size()));
}

// A syllable-rate speech-like signal: a pulse train with a gliding pitch
// through two formant resonators per syllable, some fricative noise, and
// short pauses; scaled to the given RMS over its active parts.
inline std::vector<float> speechLike(int fs, int frames, double pitch, float level, SeededNoise& rng)
{
    std::vector<float> out(static_cast<size_t>(frames), 0.0f);
    std::vector<char> active(static_cast<size_t>(frames), 0);
    double phase = 0.0;
    int n = 0;
    while (n < frames) {
        const int syllable = static_cast<int>(fs * (0.12 + 0.2 * rng.uniform()));
        const int gap = static_cast<int>(fs * (0.02 + 0.08 * rng.uniform()));
        const bool fricative = rng.uniform() < 0.25;
        const double f1 = 300.0 + 600.0 * rng.uniform(), f2 = 900.0 + 1800.0 * rng.uniform();
        const double p0 = pitch * (0.8 + 0.4 * rng.uniform()), p1 = pitch * (0.8 + 0.4 * rng.uniform());
        // Two-pole resonators, bandwidth about 100 Hz.
        const double r = std::exp(-M_PI * 100.0 / fs);
        const double a1 = 2 * r * std::cos(2 * M_PI * f1 / fs), a2 = 2 * r * std::cos(2 * M_PI * f2 / fs);
        double y1 = 0, y1p = 0, y2 = 0, y2p = 0, hp = 0, glottal = 0;
        for (int i = 0; i < syllable && n < frames; ++i, ++n) {
            const double t = static_cast<double>(i) / syllable;
            const double env = std::sin(M_PI * t);
            double src;
            if (fricative) {
                const double w = rng.gaussian();
                src = w - hp;  // first difference: a brighter noise
                hp = w;
            } else {
                phase += (p0 + (p1 - p0) * t) / fs;
                src = 0.0;
                if (phase >= 1.0) {
                    phase -= 1.0;
                    src = 1.0;
                }
                // A rounded glottal pulse rather than a single sample.
                glottal = 0.8 * glottal + src;
                src = glottal + 0.02 * rng.gaussian();
            }
            const double v1 = src + a1 * y1 - r * r * y1p;
            y1p = y1;
            y1 = v1;
            const double v2 = src + a2 * y2 - r * r * y2p;
            y2p = y2;
            y2 = v2;
            out[static_cast<size_t>(n)] = static_cast<float>(env * (fricative ? src : (v1 + 0.5 * v2)));
            active[static_cast<size_t>(n)] = 1;
        }
        n += gap;
    }
    double sum = 0.0;
    long count = 0;
    for (int i = 0; i < frames; ++i)
        if (active[static_cast<size_t>(i)]) {
            sum += static_cast<double>(out[static_cast<size_t>(i)]) * out[static_cast<size_t>(i)];
            ++count;
        }
    const double rms = count > 0 ? std::sqrt(sum / count) : 0.0;
    if (rms > 0.0)
        for (float& v : out)
            v = static_cast<float>(v * level / rms);
    return out;
}

// A room-like impulse response: the direct path (a fractional delay) and a
// decaying Gaussian tail after the first reflection, normalised to unit energy.
inline std::vector<float> roomResponse(const EchoSetup& setup, SeededNoise& rng)
{
    const int length = static_cast<int>(std::lround(setup.tailSeconds * setup.fs));
    std::vector<float> h(static_cast<size_t>(length), 0.0f);
    int first = 0;
    const double direct = setup.directDelaySeconds * setup.fs * (0.8 + 0.4 * rng.uniform());
    const std::vector<float> taps = fractionalDelayTaps(direct, 16, &first);
    for (size_t i = 0; i < taps.size(); ++i) {
        const int at = first + static_cast<int>(i);
        if (at >= 0 && at < length)
            h[static_cast<size_t>(at)] += taps[i];
    }
    const int reflections = static_cast<int>(direct) + static_cast<int>(0.002 * setup.fs);
    const double decay = 6.9 / (setup.rt60 * setup.fs);  // 60 dB over rt60
    std::vector<double> tail(static_cast<size_t>(std::max(0, length - reflections)));
    double tailEnergy = 0.0, directEnergy = 0.0;
    for (size_t i = 0; i < tail.size(); ++i) {
        tail[i] = std::exp(-decay * static_cast<double>(i)) * rng.gaussian();
        tailEnergy += tail[i] * tail[i];
    }
    for (float v : h)
        directEnergy += static_cast<double>(v) * v;
    const double tailGain = std::sqrt(directEnergy / (tailEnergy + 1e-30) * std::pow(10.0, -setup.directToReverberantDb / 10.0));
    for (size_t i = 0; i < tail.size(); ++i)
        h[static_cast<size_t>(reflections) + i] += static_cast<float>(tailGain * tail[i]);
    double energy = 0.0;
    for (float v : h)
        energy += static_cast<double>(v) * v;
    for (float& v : h)
        v = static_cast<float>(v / std::sqrt(energy));
    return h;
}

// A room response as one microphone hears it: delayed by d samples (a
// fractional delay) plus a diffuse tail of its own 20 dB below.
inline std::vector<float> micResponse(const std::vector<float>& room, double d, const EchoSetup& setup,
                                      SeededNoise& rng)
{
    std::vector<float> h(room.size(), 0.0f);
    int first = 0;
    const std::vector<float> taps = fractionalDelayTaps(d, 16, &first);
    for (size_t n = 0; n < h.size(); ++n) {
        double acc = 0.0;
        for (size_t i = 0; i < taps.size(); ++i) {
            const long src = static_cast<long>(n) - first - static_cast<long>(i);
            if (src >= 0 && src < static_cast<long>(room.size()))
                acc += taps[i] * room[static_cast<size_t>(src)];
        }
        h[n] = static_cast<float>(acc);
    }
    const std::vector<float> own = roomResponse(setup, rng);
    const int start = static_cast<int>(setup.directDelaySeconds * setup.fs * 1.5);
    for (size_t n = static_cast<size_t>(start); n < h.size(); ++n)
        h[n] += 0.1f * own[n];
    return h;
}

}  // namespace echodetail

inline EchoRecording makeEchoRecording(const EchoSetup& setup)
{
    EchoRecording rec;
    rec.fs = setup.fs;
    rec.nummics = setup.nummics;
    rec.numrefs = setup.numrefs;
    rec.frames = static_cast<int>(std::lround(setup.seconds * setup.fs));
    const int F = rec.frames;
    const int M = rec.nummics, R = rec.numrefs;
    SeededNoise rng(setup.seed);

    rec.far.assign(static_cast<size_t>(R) * F, 0.0f);
    for (int r = 0; r < R; ++r) {
        std::vector<float> s = echodetail::speechLike(setup.fs, F, 110.0 + 60.0 * r, setup.farLevel, rng);
        if (setup.whiteFar)
            for (float& v : s)
                v = static_cast<float>(setup.farLevel * rng.gaussian());
        std::copy(s.begin(), s.end(), rec.far.begin() + static_cast<long>(r) * F);
    }

    // What the loudspeakers radiate.
    std::vector<std::vector<float>> speaker(static_cast<size_t>(R));
    for (int r = 0; r < R; ++r) {
        speaker[r].assign(rec.far.begin() + static_cast<long>(r) * F, rec.far.begin() + static_cast<long>(r + 1) * F);
        if (setup.clipDrive > 0.0f)
            for (float& v : speaker[r])
                v = std::tanh(setup.clipDrive * v) / setup.clipDrive;
    }

    const int change = setup.pathChangeTime * setup.fs < F ? static_cast<int>(setup.pathChangeTime * setup.fs) : F;
    rec.echo.assign(static_cast<size_t>(M) * F, 0.0f);
    for (int r = 0; r < R; ++r) {
        // One room response per loudspeaker, before and after the change; each
        // microphone hears it with its own arrival delay and a diffuse part of its own.
        const std::vector<float> before = echodetail::roomResponse(setup, rng);
        const std::vector<float> after = echodetail::roomResponse(setup, rng);
        for (int m = 0; m < M; ++m) {
            const float azimuth = 180.0f + 90.0f * r;
            const double d = (0.0015 + arrivalDelay(setup.mics[m], azimuth, 0.0f)) * setup.fs;
            const std::vector<float> y0 =
                echodetail::convolve(speaker[r], echodetail::micResponse(before, d, setup, rng));
            const std::vector<float> y1 = change < F
                ? echodetail::convolve(speaker[r], echodetail::micResponse(after, d, setup, rng))
                : std::vector<float>();
            for (int n = 0; n < F; ++n)
                rec.echo[static_cast<size_t>(m) * F + n] += setup.echoGain * (n < change ? y0[n] : y1[n]);
        }
    }

    // Near-end talker in front of the array, with its fractional arrival delays.
    rec.nearend.assign(static_cast<size_t>(M) * F, 0.0f);
    const int dtStart = static_cast<int>(setup.doubleTalkStart * setup.fs);
    const int dtEnd = std::min(F, static_cast<int>(setup.doubleTalkEnd * setup.fs));
    if (dtEnd > dtStart) {
        std::vector<float> talker = echodetail::speechLike(setup.fs, dtEnd - dtStart, 180.0, setup.nearLevel, rng);
        for (int m = 0; m < M; ++m) {
            const double d = (0.002 + arrivalDelay(setup.mics[m], 0.0f, 0.0f)) * setup.fs;
            int first = 0;
            const std::vector<float> taps = fractionalDelayTaps(d, 16, &first);
            for (int n = dtStart; n < F; ++n) {
                double acc = 0.0;
                for (size_t i = 0; i < taps.size(); ++i) {
                    const int src = n - dtStart - first - static_cast<int>(i);
                    if (src >= 0 && src < static_cast<int>(talker.size()))
                        acc += taps[i] * talker[static_cast<size_t>(src)];
                }
                rec.nearend[static_cast<size_t>(m) * F + n] = static_cast<float>(acc);
            }
        }
    }

    rec.noise.assign(static_cast<size_t>(M) * F, 0.0f);
    const double noiseRms = std::pow(10.0, setup.noiseDbfs / 20.0);
    for (float& v : rec.noise)
        v = static_cast<float>(noiseRms * rng.gaussian());

    rec.samples.assign(static_cast<size_t>(F) * rec.numChannels(), 0.0f);
    for (int n = 0; n < F; ++n) {
        for (int m = 0; m < M; ++m) {
            const size_t at = static_cast<size_t>(m) * F + n;
            rec.samples[static_cast<size_t>(n) * rec.numChannels() + m] = rec.echo[at] + rec.nearend[at] + rec.noise[at];
        }
        for (int r = 0; r < R; ++r)
            rec.samples[static_cast<size_t>(n) * rec.numChannels() + M + r] = rec.far[static_cast<size_t>(r) * F + n];
    }
    return rec;
}

// Echo-return-loss enhancement over frames [from, to): 10 log10(sum mic^2 / sum out^2).
inline double erleDb(const float* mic, const float* out, int from, int to)
{
    double a = 0.0, b = 0.0;
    for (int n = from; n < to; ++n) {
        a += static_cast<double>(mic[n]) * mic[n];
        b += static_cast<double>(out[n]) * out[n];
    }
    return 10.0 * std::log10((a + 1e-20) / (b + 1e-20));
}

// Loss of a component inside an output over frames [from, to): the
// least-squares gain g of out[n + lag] ~ g part[n], at the lag of 0 to
// maxLag frames that fits best; returns -20 log10 |g|.
inline double componentLossDb(const float* part, const float* out, int frames, int from, int to, int maxLag)
{
    double best = -1.0, bestGain = 0.0;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double pp = 0.0, po = 0.0;
        for (int n = from; n < to && n + lag < frames; ++n) {
            pp += static_cast<double>(part[n]) * part[n];
            po += static_cast<double>(part[n]) * out[n + lag];
        }
        if (pp <= 0.0)
            continue;
        const double fit = po * po / pp;  // energy the lag explains
        if (fit > best) {
            best = fit;
            bestGain = po / pp;
        }
    }
    return -20.0 * std::log10(std::fabs(bestGain) + 1e-20);
}

}  // namespace testsupport
