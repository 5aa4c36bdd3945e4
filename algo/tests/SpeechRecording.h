/*
 * Makes repeatable test signals from a seed and measures how well processed audio keeps the clean
 * speech. Speech is built by sending pulses and noise through resonators, then scaled to a wanted
 * level; mixAtSnr adds noise to it using mean powers. The segmental measure takes the clean signal
 * and a processed one, aligns them in time and gain, and rates the remaining difference. Signals
 * are plain mono float vectors, and no state outlives a call except inside a Resonator.
 */
#pragma once

// Test tool: seeded speech-like signals (voiced syllables with a gliding pitch
// through three formant resonators, fricatives, pauses between words), white
// and pink noise, mixing at a chosen SNR, and the quality figures the engine
// is judged by (segmental SNR, levels).

#include "TestRecording.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace testsupport {

// Two-pole resonator at frequency f with bandwidth bw (Hz).
struct Resonator {
    // y1 and y2 hold the last two outputs. set() leaves them alone, so a new object is what starts
    // from silence.
    double a1 = 0, a2 = 0, g = 0, y1 = 0, y2 = 0;
    void set(double f, double bw, int fs)
    {
        // The pole radius stays below 1 for a positive bandwidth, which keeps the filter stable. A
        // bandwidth of 90 Hz at 16 kHz gives about 0.982.
        const double r = std::exp(-M_PI * bw / fs);
        a1 = 2.0 * r * std::cos(2.0 * M_PI * f / fs);
        a2 = -r * r;
        // Cancels the 1 / (1 - r) gain of the pole nearest f, so a narrow resonance does not
        // become far louder than a wide one.
        g = 1.0 - r;
    }
    double step(double x)
    {
        const double y = g * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Speech-like signal at rms level `rms` over its active part; seconds long.
inline std::vector<float> makeSpeechLike(int fs, double seconds, uint32_t seed, double rms = 0.1)
{
    SeededNoise rng(seed);
    const int n = static_cast<int>(seconds * fs);
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    // Leaves 0.2 s of silence at the start, 3200 samples at 16 kHz.
    int pos = static_cast<int>(0.2 * fs);
    // Each row holds the centre frequencies in Hz for f1, f2 and f3 below.
    const double vowels[][3] = {{730, 1090, 2440}, {270, 2290, 3010}, {530, 1840, 2480},
                                {570, 840, 2410},  {300, 870, 2240},  {660, 1720, 2410}};
    // pos may run past n inside a word; the sample loops check pos + i, so the last sound is
    // simply cut off.
    while (pos < n) {
        const int syllables = 1 + static_cast<int>(rng.uniform() * 4);
        for (int s = 0; s < syllables && pos < n; ++s) {
            // Optional fricative onset.
            if (rng.uniform() < 0.4) {
                const int len = static_cast<int>((0.04 + 0.06 * rng.uniform()) * fs);
                Resonator hiss;
                hiss.set(3500 + 2000 * rng.uniform(), 1500, fs);
                for (int i = 0; i < len && pos + i < n; ++i) {
                    // The half sine starts at zero and fades out again, avoiding clicks at the
                    // edges.
                    const double env = std::sin(M_PI * i / len);
                    x[static_cast<size_t>(pos + i)] += 0.25 * env * hiss.step(rng.gaussian()) * 4.0;
                }
                pos += len;
            }
            const int len = static_cast<int>((0.10 + 0.15 * rng.uniform()) * fs);
            // The modulo keeps the index valid even for a draw of exactly 1.
            const double* v = vowels[static_cast<int>(rng.uniform() * 6) % 6];
            Resonator f1, f2, f3;
            f1.set(v[0], 90, fs);
            f2.set(v[1], 110, fs);
            f3.set(v[2], 170, fs);
            const double f0a = 100 + 120 * rng.uniform(), f0b = f0a * (0.8 + 0.4 * rng.uniform());
            double phase = 0;
            for (int i = 0; i < len && pos + i < n; ++i) {
                const double t = static_cast<double>(i) / len;
                const double f0 = f0a + (f0b - f0a) * t;
                // Phase counts pitch periods. At 160 Hz and 16 kHz it grows by 0.01 per sample,
                // giving a pulse every 100 samples; subtracting 1 instead of resetting keeps the
                // fraction, so the pitch does not drift.
                phase += f0 / fs;
                double pulse = 0;
                if (phase >= 1.0) {
                    phase -= 1.0;
                    pulse = 1.0;
                }
                // The second factor stays between 0.2 and 1, so the envelope is never negative; it
                // dips to 0.2 mid-syllable, giving two humps.
                const double env = std::sin(M_PI * t) * (0.6 + 0.4 * std::sin(3 * M_PI * t));
                const double src = pulse + 0.02 * rng.gaussian();
                x[static_cast<size_t>(pos + i)] += env * (f1.step(src) + 0.6 * f2.step(src) + 0.3 * f3.step(src));
            }
            pos += len;
        }
        pos += static_cast<int>((0.08 + 0.35 * rng.uniform()) * fs);
    }
    // Scale the active part (frames above 1 % of the peak envelope) to rms.
    double peak = 0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    double sum = 0;
    long count = 0;
    for (double v : x)
        if (std::fabs(v) > 0.01 * peak) {
            sum += v * v;
            ++count;
        }
    // An all-zero signal has no counted samples and stays zero instead of dividing by zero.
    const double scale = count ? rms / std::sqrt(sum / count) : 0.0;
    std::vector<float> out(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = static_cast<float>(x[i] * scale);
    return out;
}

inline std::vector<float> whiteNoise(int n, uint32_t seed)
{
    SeededNoise rng(seed);
    std::vector<float> out(static_cast<size_t>(n));
    for (float& v : out)
        v = static_cast<float>(rng.gaussian());
    return out;
}

// 1/f noise from white noise through a sum of first-order sections.
inline std::vector<float> pinkNoise(int n, uint32_t seed)
{
    SeededNoise rng(seed);
    std::vector<float> out(static_cast<size_t>(n));
    // The sections start at zero, and the slowest (0.99886) needs some thousands of samples before
    // the lowest frequencies reach full strength.
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (float& v : out) {
        const double w = rng.gaussian();
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        v = static_cast<float>(b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
        // Set after the output is formed, so b6 adds the previous white sample, not the current
        // one.
        b6 = w * 0.115926;
    }
    return out;
}

inline double meanSquare(const std::vector<float>& x, size_t from = 0, size_t to = ~size_t(0))
{
    // The default end is the largest size_t, cut here to the length; an empty range yields 0.
    to = std::min(to, x.size());
    double s = 0;
    for (size_t i = from; i < to; ++i)
        s += static_cast<double>(x[i]) * x[i];
    return to > from ? s / static_cast<double>(to - from) : 0.0;
}

inline double levelDb(const std::vector<float>& x, size_t from = 0, size_t to = ~size_t(0))
{
    // The tiny offset makes silence read -300 dB instead of minus infinity.
    return 10.0 * std::log10(meanSquare(x, from, to) + 1e-30);
}

// Noise scaled so that speech power over noise power is snrDb, over the whole signal.
inline std::vector<float> mixAtSnr(const std::vector<float>& speech, const std::vector<float>& noise, double snrDb)
{
    // noise must be at least as long as speech and not all zero. Its power is taken over its full
    // length, even past the end of speech.
    const double ps = meanSquare(speech), pn = meanSquare(noise);
    // With equal powers and snrDb 20, g is 0.1.
    const double g = std::sqrt(ps / (pn * std::pow(10.0, snrDb / 10.0)));
    std::vector<float> out(speech.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = speech[i] + static_cast<float>(g * noise[i]);
    return out;
}

// Segmental SNR of out against clean: one global delay (0..50 ms) and one
// least-squares gain, 20 ms frames within 40 dB of the loudest clean frame,
// each clamped to [-10, 35] dB, averaged per 5 s segment, then over segments.
inline double segmentalSnr(const std::vector<float>& clean, const std::vector<float>& out, int fs)
{
    const int maxLag = fs / 20;
    // Holding back maxLag samples keeps i + lag inside out at every lag, so both signals must be
    // longer than 50 ms.
    const int n = static_cast<int>(std::min(clean.size(), out.size())) - maxLag;
    int bestLag = 0;
    double bestCorr = -1e300;
    // Only delays of out are searched, not advances, and the signed correlation does not favour an
    // inverted copy. On a tie the shorter lag wins.
    for (int lag = 0; lag <= maxLag; ++lag) {
        double c = 0;
        for (int i = 0; i < n; ++i)
            c += static_cast<double>(clean[static_cast<size_t>(i)]) * out[static_cast<size_t>(i + lag)];
        if (c > bestCorr) {
            bestCorr = c;
            bestLag = lag;
        }
    }
    double cc = 0;
    for (int i = 0; i < n; ++i)
        cc += static_cast<double>(clean[static_cast<size_t>(i)]) * clean[static_cast<size_t>(i)];
    // This gain fits clean to out, so a plain level change is not counted as error.
    const double g = cc > 0 ? bestCorr / cc : 0.0;
    const int frame = fs / 50;
    const int frames = n / frame;
    std::vector<double> energy(static_cast<size_t>(frames));
    double loudest = 0;
    for (int f = 0; f < frames; ++f) {
        double e = 0;
        for (int i = f * frame; i < (f + 1) * frame; ++i)
            e += static_cast<double>(clean[static_cast<size_t>(i)]) * clean[static_cast<size_t>(i)];
        energy[static_cast<size_t>(f)] = e;
        loudest = std::max(loudest, e);
    }
    const int perSegment = 5 * 50;
    double total = 0;
    int segments = 0;
    for (int s0 = 0; s0 < frames; s0 += perSegment) {
        double sum = 0;
        int count = 0;
        for (int f = s0; f < std::min(frames, s0 + perSegment); ++f) {
            // 1e-4 in energy is the 40 dB limit. The second test matters when clean is silent:
            // loudest is then 0 and the first rejects nothing.
            if (energy[static_cast<size_t>(f)] < loudest * 1e-4 || energy[static_cast<size_t>(f)] <= 0)
                continue;
            double err = 0;
            for (int i = f * frame; i < (f + 1) * frame; ++i) {
                const double d = out[static_cast<size_t>(i + bestLag)] - g * clean[static_cast<size_t>(i)];
                err += d * d;
            }
            // A perfect frame has err 0 and ends at the 35 dB cap; a gain of 0 gives minus
            // infinity, raised to -10.
            double snr = 10.0 * std::log10(g * g * energy[static_cast<size_t>(f)] / (err + 1e-30));
            snr = std::min(35.0, std::max(-10.0, snr));
            sum += snr;
            ++count;
        }
        // Segments with no kept frame are left out; the others weigh the same however many frames
        // they kept.
        if (count) {
            total += sum / count;
            ++segments;
        }
    }
    // A result of 0 can also mean that no frame was rated.
    return segments ? total / segments : 0.0;
}

}  // namespace testsupport
