#pragma once

// Test tool: seeded scenes on a microphone array with labelled speech activity.
// A target and an optional interferer at their own directions talk in bursts
// with known on and off times; diffuse noise arrives from many directions at
// once. Each component is kept apart per microphone so that measurements can
// use them separately. Builds on the tone sums and fractional delays of
// TestRecording.h.

#include "TestRecording.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace testsupport {

// One talker: tone sums switched on and off in bursts.
struct Talker {
    float azimuth = 0.0f;
    float level = 0.3f;  // peak amplitude of the tone sum while on
    uint32_t seed = 1;
    // Burst lengths in seconds, drawn uniformly from these ranges.
    double minOn = 0.4, maxOn = 1.2;
    double minOff = 0.4, maxOff = 1.0;
    bool continuous = false;  // on from start to end, no bursts
    // Tones spread over the band, so that most analysis bins carry the talker.
    int numTones = 64;
    // White noise under a 4 Hz syllable envelope instead of tones: nothing of
    // it can be predicted from tens of milliseconds back.
    bool noiseExcited = false;
    float lowestTone = 150.0f;
    float highestTone = 7000.0f;
};

struct SceneSetup {
    int fs = 16000;
    double seconds = 10.0;
    uint32_t seed = 7;
    std::vector<Position> mics = defaultSevenMics();
    Talker target;
    bool withInterferer = false;
    Talker interferer;
    // The interferer talks only while the target is silent (alternating talkers).
    bool alternate = false;
    // Both talkers stay silent this long at the start (noise only).
    double leadIn = 1.0;
    // Diffuse noise: independent white noise from this many directions evenly
    // spread on the horizontal circle; level is the standard deviation per mic.
    int diffuseDirections = 8;
    float diffuseLevel = 0.0f;
    // Independent sensor noise per microphone (standard deviation).
    float sensorLevel = 0.0f;
    // When > -1000, the diffuse level is set so that the target's power while
    // on stands this many dB above the noise power at microphone 0.
    float snrDb = -1000.0f;
    // Reverberant room: sparse reflections from 2 ms on, independent per
    // microphone, decaying by 60 dB in rt60 seconds; their energy is drr dB
    // below the direct sound's. 0 leaves the room dry.
    double rt60 = 0.0;
    float drrDb = 0.0f;
};

// Where the early reflections end and the late tail begins.
const double kLateTailSeconds = 0.05;

struct Scene {
    int fs = 0;
    int nummics = 0;
    int frames = 0;
    // Interleaved microphone frames: the sum of every component.
    std::vector<float> samples;
    // Channel-major components (component[m * frames + n]).
    std::vector<float> target, interferer, noise;
    // The target split at 50 ms after the direct path: direct sound with the
    // early reflections, and the late tail (target = early + late).
    std::vector<float> targetEarly, targetLate;
    // Per sample: 1 while the talker is on.
    std::vector<unsigned char> targetOn, interfererOn;

    float at(int frame, int mic) const { return samples[static_cast<size_t>(frame) * nummics + mic]; }
    // Share of the block's samples during which the talker is on.
    static double activeShare(const std::vector<unsigned char>& on, int block, int blocksize)
    {
        int count = 0;
        for (int i = block * blocksize; i < (block + 1) * blocksize && i < static_cast<int>(on.size()); ++i)
            count += on[static_cast<size_t>(i)];
        return static_cast<double>(count) / blocksize;
    }
};

// On/off intervals in samples for one talker, starting after the lead-in.
inline std::vector<std::pair<int, int>> burstSchedule(const Talker& t, int fs, int frames, double leadIn,
                                                      SeededNoise& rng)
{
    std::vector<std::pair<int, int>> on;
    int n = static_cast<int>(leadIn * fs);
    if (t.continuous) {
        on.push_back({n, frames});
        return on;
    }
    while (n < frames) {
        const int len = static_cast<int>((t.minOn + (t.maxOn - t.minOn) * rng.uniform()) * fs);
        on.push_back({n, std::min(frames, n + len)});
        n += len + static_cast<int>((t.minOff + (t.maxOff - t.minOff) * rng.uniform()) * fs);
    }
    return on;
}

// Envelope with 10 ms raised-cosine edges inside each interval; labels mark the
// whole interval.
inline void burstEnvelope(const std::vector<std::pair<int, int>>& on, int fs, int frames, std::vector<float>* env,
                          std::vector<unsigned char>* labels)
{
    env->assign(static_cast<size_t>(frames), 0.0f);
    labels->assign(static_cast<size_t>(frames), 0);
    const int ramp = fs / 100;
    for (const auto& iv : on)
        for (int n = iv.first; n < iv.second; ++n) {
            const int edge = std::min(n - iv.first, iv.second - 1 - n);
            const double g = edge >= ramp ? 1.0 : 0.5 - 0.5 * std::cos(M_PI * edge / ramp);
            (*env)[static_cast<size_t>(n)] = static_cast<float>(g);
            (*labels)[static_cast<size_t>(n)] = 1;
        }
}

// The talker's tone sum at every microphone with its exact fractional arrival
// time; each tone and its envelope turn as phasors in double precision.
inline void renderTalker(const Talker& t, const SceneSetup& setup, int frames, const std::vector<float>& env,
                         std::vector<float>* out)
{
    RecordingSetup tones;
    tones.sourceLevel = t.level;
    tones.numTones = t.numTones;
    tones.lowestTone = t.lowestTone;
    tones.highestTone = t.highestTone;
    SeededNoise rng(t.seed);
    const std::vector<Tone> set = makeTones(tones, rng);
    const int nummics = static_cast<int>(setup.mics.size());
    out->assign(static_cast<size_t>(nummics) * frames, 0.0f);
    if (t.noiseExcited) {
        std::vector<float> dry(static_cast<size_t>(frames));
        for (int n = 0; n < frames; ++n) {
            const double syllable = 0.55 + 0.45 * std::sin(2.0 * M_PI * 4.0 * n / setup.fs);
            dry[static_cast<size_t>(n)] = static_cast<float>(t.level / 3.0 * syllable * rng.gaussian());
        }
        for (int m = 0; m < nummics; ++m) {
            int first = 0;
            const double d = (tones.baseDelaySeconds + arrivalDelay(setup.mics[m], t.azimuth, 0.0f)) * setup.fs;
            const std::vector<float> taps = fractionalDelayTaps(d, 8, &first);
            for (int n = 0; n < frames; ++n) {
                double v = 0.0;
                for (size_t i = 0; i < taps.size(); ++i) {
                    const int src = n - first - static_cast<int>(i);
                    if (src >= 0 && src < frames)
                        v += taps[i] * dry[static_cast<size_t>(src)];
                }
                (*out)[static_cast<size_t>(m) * frames + n] = env[static_cast<size_t>(n)] * static_cast<float>(v);
            }
        }
        return;
    }
    std::vector<double> acc(static_cast<size_t>(frames));
    for (int m = 0; m < nummics; ++m) {
        const double tau = tones.baseDelaySeconds + arrivalDelay(setup.mics[m], t.azimuth, 0.0f);
        std::fill(acc.begin(), acc.end(), 0.0);
        for (const Tone& tone : set) {
            // sin(w (n / fs - tau) + phase) and the envelope's sine, stepped by rotation.
            const double w = 2.0 * M_PI * tone.freq, wm = 2.0 * M_PI * tone.modFreq;
            double c = std::cos(-w * tau + tone.phase), sn = std::sin(-w * tau + tone.phase);
            double cm = std::cos(-wm * tau + tone.modPhase), sm = std::sin(-wm * tau + tone.modPhase);
            const double dc = std::cos(w / setup.fs), ds = std::sin(w / setup.fs);
            const double dcm = std::cos(wm / setup.fs), dsm = std::sin(wm / setup.fs);
            for (int n = 0; n < frames; ++n) {
                acc[static_cast<size_t>(n)] += tone.amp * (0.6 + 0.4 * sm) * sn;
                const double c2 = c * dc - sn * ds, s2 = sn * dc + c * ds;
                const double cm2 = cm * dcm - sm * dsm, sm2 = sm * dcm + cm * dsm;
                c = c2;
                sn = s2;
                cm = cm2;
                sm = sm2;
            }
        }
        for (int n = 0; n < frames; ++n)
            (*out)[static_cast<size_t>(m) * frames + n] =
                env[static_cast<size_t>(n)] * static_cast<float>(acc[static_cast<size_t>(n)]);
    }
}

// Independent white noise from evenly spread directions, each delayed
// fractionally to every microphone; scaled to unit standard deviation at mic 0.
inline std::vector<float> diffuseNoise(const SceneSetup& setup, int frames, SeededNoise& rng)
{
    const int nummics = static_cast<int>(setup.mics.size());
    std::vector<float> out(static_cast<size_t>(nummics) * frames, 0.0f);
    const int half = 4;
    const double offset = 360.0 * rng.uniform();
    for (int d = 0; d < setup.diffuseDirections; ++d) {
        std::vector<float> w(static_cast<size_t>(frames));
        for (float& v : w)
            v = static_cast<float>(rng.gaussian());
        const float az = static_cast<float>(std::fmod(offset + 360.0 * d / setup.diffuseDirections, 360.0) - 180.0);
        for (int m = 0; m < nummics; ++m) {
            int first = 0;
            const double delay = (0.002 + arrivalDelay(setup.mics[m], az, 0.0f)) * setup.fs;
            const std::vector<float> taps = fractionalDelayTaps(delay, half, &first);
            float* dst = &out[static_cast<size_t>(m) * frames];
            for (int n = 0; n < frames; ++n) {
                double acc = 0.0;
                for (size_t i = 0; i < taps.size(); ++i) {
                    const int src = n - first - static_cast<int>(i);
                    if (src >= 0 && src < frames)
                        acc += taps[i] * w[static_cast<size_t>(src)];
                }
                dst[n] += static_cast<float>(acc);
            }
        }
    }
    double power = 0.0;
    for (int n = 0; n < frames; ++n)
        power += static_cast<double>(out[static_cast<size_t>(n)]) * out[static_cast<size_t>(n)];
    const float scale = power > 0.0 ? static_cast<float>(1.0 / std::sqrt(power / frames)) : 0.0f;
    for (float& v : out)
        v *= scale;
    return out;
}

// Adds the room's reflections of every microphone's dry signal into early
// (before kLateTailSeconds) and late (from then on).
inline void reverberate(const SceneSetup& setup, int frames, SeededNoise& rng, const std::vector<float>& dry,
                        std::vector<float>* early, std::vector<float>* late)
{
    const int nummics = static_cast<int>(setup.mics.size());
    early->assign(dry.begin(), dry.end());
    late->assign(dry.size(), 0.0f);
    if (setup.rt60 <= 0.0)
        return;
    const int first = setup.fs / 500, last = static_cast<int>(setup.rt60 * setup.fs);
    const int split = static_cast<int>(kLateTailSeconds * setup.fs);
    for (int m = 0; m < nummics; ++m) {
        // One reflection per 1.5 ms on average, random sign, exponential decay.
        std::vector<std::pair<int, float>> taps;
        double energy = 0.0;
        for (int d = first; d < last;) {
            const double a = std::pow(10.0, -3.0 * d / (setup.rt60 * setup.fs)) * (rng.uniform() < 0.5 ? -1.0 : 1.0);
            taps.push_back({d, static_cast<float>(a)});
            energy += a * a;
            d += 1 + static_cast<int>(rng.uniform() * 0.003 * setup.fs);
        }
        const float scale = static_cast<float>(std::sqrt(std::pow(10.0, -setup.drrDb / 10.0) / energy));
        const float* x = &dry[static_cast<size_t>(m) * frames];
        float* e = &(*early)[static_cast<size_t>(m) * frames];
        float* l = &(*late)[static_cast<size_t>(m) * frames];
        for (const auto& tap : taps) {
            float* out = tap.first < split ? e : l;
            const float g = scale * tap.second;
            for (int n = tap.first; n < frames; ++n)
                out[n] += g * x[n - tap.first];
        }
    }
}

// The scene with only one of its channel-major components in its samples.
inline Scene componentScene(const Scene& like, const std::vector<float>& component)
{
    Scene s = like;
    for (int n = 0; n < like.frames; ++n)
        for (int m = 0; m < like.nummics; ++m)
            s.samples[static_cast<size_t>(n) * like.nummics + m] = component[static_cast<size_t>(m) * like.frames + n];
    return s;
}

inline Scene makeScene(const SceneSetup& setup)
{
    Scene s;
    s.fs = setup.fs;
    s.nummics = static_cast<int>(setup.mics.size());
    s.frames = static_cast<int>(std::lround(setup.seconds * setup.fs));
    SeededNoise rng(setup.seed);

    const std::vector<std::pair<int, int>> targetBursts =
        burstSchedule(setup.target, setup.fs, s.frames, setup.leadIn, rng);
    std::vector<float> env;
    burstEnvelope(targetBursts, setup.fs, s.frames, &env, &s.targetOn);
    renderTalker(setup.target, setup, s.frames, env, &s.target);
    reverberate(setup, s.frames, rng, s.target, &s.targetEarly, &s.targetLate);
    for (size_t i = 0; i < s.target.size(); ++i)
        s.target[i] = s.targetEarly[i] + s.targetLate[i];

    s.interferer.assign(s.target.size(), 0.0f);
    s.interfererOn.assign(static_cast<size_t>(s.frames), 0);
    if (setup.withInterferer) {
        std::vector<std::pair<int, int>> bursts;
        if (setup.alternate) {
            // The gaps between the target's bursts, less 50 ms on each side.
            int from = static_cast<int>(setup.leadIn * setup.fs);
            const int guard = setup.fs / 20;
            for (const auto& iv : targetBursts) {
                if (iv.first - guard > from + guard)
                    bursts.push_back({from + guard, iv.first - guard});
                from = iv.second;
            }
            if (s.frames - guard > from + guard)
                bursts.push_back({from + guard, s.frames - guard});
        } else {
            bursts = burstSchedule(setup.interferer, setup.fs, s.frames, setup.leadIn, rng);
        }
        burstEnvelope(bursts, setup.fs, s.frames, &env, &s.interfererOn);
        renderTalker(setup.interferer, setup, s.frames, env, &s.interferer);
        std::vector<float> early, late;
        reverberate(setup, s.frames, rng, s.interferer, &early, &late);
        for (size_t i = 0; i < s.interferer.size(); ++i)
            s.interferer[i] = early[i] + late[i];
    }

    s.noise.assign(s.target.size(), 0.0f);
    float diffuse = setup.diffuseLevel;
    if (setup.snrDb > -1000.0f) {
        double p = 0.0;
        int count = 0;
        for (int n = 0; n < s.frames; ++n)
            if (s.targetOn[static_cast<size_t>(n)]) {
                p += static_cast<double>(s.target[static_cast<size_t>(n)]) * s.target[static_cast<size_t>(n)];
                ++count;
            }
        diffuse = static_cast<float>(std::sqrt(p / std::max(count, 1) / std::pow(10.0, setup.snrDb / 10.0)));
    }
    if (diffuse > 0.0f) {
        const std::vector<float> d = diffuseNoise(setup, s.frames, rng);
        for (size_t i = 0; i < d.size(); ++i)
            s.noise[i] = diffuse * d[i];
    }
    if (setup.sensorLevel > 0.0f)
        for (float& v : s.noise)
            v += static_cast<float>(setup.sensorLevel * rng.gaussian());

    s.samples.assign(static_cast<size_t>(s.frames) * s.nummics, 0.0f);
    for (int m = 0; m < s.nummics; ++m)
        for (int n = 0; n < s.frames; ++n) {
            const size_t c = static_cast<size_t>(m) * s.frames + n;
            s.samples[static_cast<size_t>(n) * s.nummics + m] = s.target[c] + s.interferer[c] + s.noise[c];
        }
    return s;
}

}  // namespace testsupport
