#pragma once

// Test tool: seeded multichannel recordings of a far-field source on a
// microphone array, with fractional propagation delays, sensor noise and
// loudspeaker references that reach the microphones through an echo path.
//
// The source is a sum of tones with slowly varying amplitudes, evaluated at the
// exact (fractional) arrival time of each microphone, so the same recording can
// be made at 16, 32 or 48 kHz. The references are seeded white noise at the
// recording's rate; the echo at each microphone is the reference summed over
// the echo path's taps, each tap a windowed-sinc fractional delay.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

struct Position {
    float x, y, z;
};

// The engine's default geometry: six microphones on a 4.25 cm circle at 0, 60,
// ..., 300 degrees and a seventh at the centre.
inline std::vector<Position> defaultSevenMics()
{
    std::vector<Position> mics;
    for (int m = 0; m < 6; ++m) {
        const double phi = m * M_PI / 3.0;
        mics.push_back({static_cast<float>(0.0425 * std::cos(phi)), static_cast<float>(0.0425 * std::sin(phi)), 0.0f});
    }
    mics.push_back({0.0f, 0.0f, 0.0f});
    return mics;
}

struct EchoTap {
    double delaySeconds;  // fractional delays allowed
    float gain;
};

struct RecordingSetup {
    int fs = 16000;
    double seconds = 2.0;
    uint32_t seed = 1;
    std::vector<Position> mics = defaultSevenMics();
    // Far-field source; level is the peak amplitude of the tone sum.
    float sourceAzimuth = 0.0f;
    float sourceElevation = 0.0f;
    float sourceLevel = 0.3f;
    int numTones = 24;
    float lowestTone = 150.0f;
    float highestTone = 6000.0f;
    // Delay added to every microphone so that all arrival times stay positive.
    double baseDelaySeconds = 0.002;
    int numrefs = 0;
    float refLevel = 0.2f;  // standard deviation of the reference noise
    std::vector<EchoTap> echoPath;  // the same path to every microphone
    float noiseLevel = 0.0f;        // standard deviation of the sensor noise
};

struct Recording {
    int fs = 0;
    int nummics = 0;
    int numrefs = 0;
    int frames = 0;
    // Interleaved frames: nummics microphone samples, then numrefs references.
    std::vector<float> samples;
    // The source as it arrives at each microphone, without echo and noise;
    // channel-major (clean[m * frames + n]).
    std::vector<float> clean;

    int numChannels() const { return nummics + numrefs; }
    float at(int frame, int channel) const { return samples[static_cast<size_t>(frame) * numChannels() + channel]; }
};

// Small seeded generator with identical output on every platform.
class SeededNoise {
public:
    explicit SeededNoise(uint32_t seed) : state_(seed * 2654435761u + 0x9e3779b9u) {}

    uint32_t next()
    {
        // xorshift32
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

    // Uniform in (0, 1).
    double uniform() { return (static_cast<double>(next()) + 0.5) / 4294967296.0; }

    double gaussian()
    {
        const double u1 = uniform(), u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    }

private:
    uint32_t state_;
};

// Far-field arrival delay of microphone m relative to the origin (seconds), for
// a source at (azimuth, elevation) degrees and a speed of sound of 340 m/s.
inline double arrivalDelay(const Position& p, float azimuth, float elevation)
{
    const double a = azimuth * M_PI / 180.0, e = elevation * M_PI / 180.0;
    const double ux = std::cos(e) * std::cos(a), uy = std::cos(e) * std::sin(a), uz = std::sin(e);
    return -(p.x * ux + p.y * uy + p.z * uz) / 340.0;
}

struct Tone {
    double freq, amp, phase, modFreq, modPhase;
};

inline std::vector<Tone> makeTones(const RecordingSetup& setup, SeededNoise& rng)
{
    std::vector<Tone> tones;
    for (int i = 0; i < setup.numTones; ++i) {
        Tone t;
        t.freq = setup.lowestTone + (setup.highestTone - setup.lowestTone) * rng.uniform();
        t.amp = 0.5 + 0.5 * rng.uniform();
        t.phase = 2.0 * M_PI * rng.uniform();
        t.modFreq = 0.5 + 3.0 * rng.uniform();
        t.modPhase = 2.0 * M_PI * rng.uniform();
        tones.push_back(t);
    }
    double total = 0.0;
    for (const Tone& t : tones)
        total += t.amp;
    for (Tone& t : tones)
        t.amp *= setup.sourceLevel / (total > 0.0 ? total : 1.0);
    return tones;
}

inline double toneSum(const std::vector<Tone>& tones, double t)
{
    double v = 0.0;
    for (const Tone& tone : tones) {
        const double envelope = 0.6 + 0.4 * std::sin(2.0 * M_PI * tone.modFreq * t + tone.modPhase);
        v += tone.amp * envelope * std::sin(2.0 * M_PI * tone.freq * t + tone.phase);
    }
    return v;
}

// Windowed-sinc taps that delay by d samples (d >= half the length).
inline std::vector<float> fractionalDelayTaps(double d, int halfLength, int* first)
{
    const int centre = static_cast<int>(std::floor(d));
    *first = centre - halfLength + 1;
    std::vector<float> taps(static_cast<size_t>(2 * halfLength));
    for (int i = 0; i < 2 * halfLength; ++i) {
        const double x = (*first + i) - d;
        const double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
        const double w = 0.5 + 0.5 * std::cos(M_PI * x / (halfLength + 1));  // Hann over the support
        taps[static_cast<size_t>(i)] = static_cast<float>(sinc * w);
    }
    return taps;
}

inline Recording makeRecording(const RecordingSetup& setup)
{
    Recording rec;
    rec.fs = setup.fs;
    rec.nummics = static_cast<int>(setup.mics.size());
    rec.numrefs = setup.numrefs;
    rec.frames = static_cast<int>(std::lround(setup.seconds * setup.fs));
    const int numchs = rec.numChannels();
    rec.samples.assign(static_cast<size_t>(rec.frames) * numchs, 0.0f);
    rec.clean.assign(static_cast<size_t>(rec.frames) * rec.nummics, 0.0f);

    SeededNoise rng(setup.seed);
    const std::vector<Tone> tones = makeTones(setup, rng);
    for (int m = 0; m < rec.nummics; ++m) {
        const double tau = setup.baseDelaySeconds + arrivalDelay(setup.mics[m], setup.sourceAzimuth, setup.sourceElevation);
        for (int n = 0; n < rec.frames; ++n) {
            const float v = static_cast<float>(toneSum(tones, static_cast<double>(n) / setup.fs - tau));
            rec.clean[static_cast<size_t>(m) * rec.frames + n] = v;
            rec.samples[static_cast<size_t>(n) * numchs + m] = v;
        }
    }

    std::vector<std::vector<float>> refs(static_cast<size_t>(setup.numrefs), std::vector<float>(rec.frames));
    for (int r = 0; r < setup.numrefs; ++r)
        for (int n = 0; n < rec.frames; ++n) {
            refs[r][n] = static_cast<float>(setup.refLevel * rng.gaussian());
            rec.samples[static_cast<size_t>(n) * numchs + rec.nummics + r] = refs[r][n];
        }

    // The echo: every reference through every tap, added to every microphone.
    if (setup.numrefs > 0 && !setup.echoPath.empty()) {
        std::vector<float> echo(static_cast<size_t>(rec.frames), 0.0f);
        for (const EchoTap& tap : setup.echoPath) {
            int first = 0;
            const std::vector<float> taps = fractionalDelayTaps(tap.delaySeconds * setup.fs, 16, &first);
            for (int r = 0; r < setup.numrefs; ++r)
                for (int n = 0; n < rec.frames; ++n) {
                    double acc = 0.0;
                    for (size_t i = 0; i < taps.size(); ++i) {
                        const int src = n - first - static_cast<int>(i);
                        if (src >= 0 && src < rec.frames)
                            acc += taps[i] * refs[r][src];
                    }
                    echo[n] += static_cast<float>(tap.gain * acc);
                }
        }
        for (int n = 0; n < rec.frames; ++n)
            for (int m = 0; m < rec.nummics; ++m)
                rec.samples[static_cast<size_t>(n) * numchs + m] += echo[n];
    }

    if (setup.noiseLevel > 0.0f)
        for (int n = 0; n < rec.frames; ++n)
            for (int m = 0; m < rec.nummics; ++m)
                rec.samples[static_cast<size_t>(n) * numchs + m] += static_cast<float>(setup.noiseLevel * rng.gaussian());
    return rec;
}

// 16-bit little-endian samples, clipped to [-1, 1).
inline std::string pcm16Bytes(const Recording& rec)
{
    std::string out;
    out.reserve(rec.samples.size() * 2);
    for (float v : rec.samples) {
        double s = std::floor(static_cast<double>(v) * 32768.0 + 0.5);
        if (s > 32767.0)
            s = 32767.0;
        if (s < -32768.0)
            s = -32768.0;
        const int16_t i = static_cast<int16_t>(s);
        out.push_back(static_cast<char>(i & 0xff));
        out.push_back(static_cast<char>((i >> 8) & 0xff));
    }
    return out;
}

inline bool writeFile(const std::string& path, const std::string& data)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

// Headerless 16-bit PCM.
inline bool writePcm16(const Recording& rec, const std::string& path)
{
    return writeFile(path, pcm16Bytes(rec));
}

// A canonical 44-byte-header WAV file of 16-bit PCM; fs may differ from the
// recording's to make a mismatching file on purpose.
inline bool writeWav16(const Recording& rec, const std::string& path, int fs = 0)
{
    const std::string data = pcm16Bytes(rec);
    const uint32_t rate = static_cast<uint32_t>(fs > 0 ? fs : rec.fs);
    const uint16_t channels = static_cast<uint16_t>(rec.numChannels());
    std::string head;
    auto put = [&head](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            head.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    head += "RIFF";
    put(36 + static_cast<uint32_t>(data.size()), 4);
    head += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * 2, 4);
    put(channels * 2u, 2);
    put(16, 2);
    head += "data";
    put(static_cast<uint32_t>(data.size()), 4);
    return writeFile(path, head + data);
}

}  // namespace testsupport
