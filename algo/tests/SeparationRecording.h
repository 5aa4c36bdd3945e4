#pragma once

// Test tool: two talkers in a reverberant room on a small array, and the
// signal-to-interference ratio of any output measured against the dry talkers.
//
// Each talker is speech-like: white noise through a slowly changing all-pole
// colouring, under a syllable-rate envelope shared by all frequencies, with
// pauses. Each reaches each microphone through its own room response: a
// fractional-delay direct path and an exponentially decaying noise tail of the
// given RT60.
//
// The interference measure fits, per subband bin, an output's sequence with
// short block-lag filters on the two talkers' dry subband sequences (least
// squares); the fitted parts' energies give the output's SIR.

#include "TestRecording.h"

#include <complex>
#include <vector>

namespace testsupport {

struct TwoTalkerSetup {
    int fs = 16000;
    double seconds = 15.0;
    uint32_t seed = 5;
    std::vector<Position> mics = {{-0.03f, 0.0f, 0.0f}, {0.03f, 0.0f, 0.0f}};
    float azimuth[2] = {30.0f, 120.0f};
    float level[2] = {0.1f, 0.1f};
    double rt60 = 0.3;
    // Tail level relative to the direct path's unit tap.
    float tailLevel = 0.3f;
};

struct TwoTalkerRecording {
    int fs = 0;
    int nummics = 0;
    int frames = 0;
    std::vector<float> mixture;    // interleaved microphones
    std::vector<float> dry[2];     // the talkers as emitted
};

inline std::vector<float> speechLike(int frames, int fs, SeededNoise& rng, float level)
{
    std::vector<float> x(static_cast<size_t>(frames));
    double a1 = 0.0, a2 = 0.0, y1 = 0.0, y2 = 0.0, env = 0.0, target = 0.0;
    const int syllable = fs / 5;
    for (int n = 0; n < frames; ++n) {
        if (n % syllable == 0) {
            // A new syllable: another resonance and level, or a pause.
            const double f = 300.0 + 2500.0 * rng.uniform();
            const double r = 0.9 + 0.08 * rng.uniform();
            a1 = 2.0 * r * std::cos(2.0 * M_PI * f / fs);
            a2 = -r * r;
            target = rng.uniform() < 0.2 ? 0.0 : 0.3 + 1.7 * rng.uniform();
        }
        env += 0.002 * (target - env);
        const double y = rng.gaussian() + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        x[static_cast<size_t>(n)] = static_cast<float>(level * env * y * (1.0 - 0.5 * (a2 + 1.0)) * 0.3);
    }
    return x;
}

inline std::vector<float> roomResponse(double delaySamples, double rt60, float tailLevel, int fs, SeededNoise& rng)
{
    const int length = static_cast<int>(rt60 * fs);
    std::vector<float> h(static_cast<size_t>(length + 64), 0.0f);
    int first = 0;
    const std::vector<float> direct = fractionalDelayTaps(delaySamples, 16, &first);
    for (size_t i = 0; i < direct.size(); ++i)
        if (first + static_cast<int>(i) >= 0)
            h[static_cast<size_t>(first) + i] += direct[i];
    const int start = static_cast<int>(delaySamples) + fs / 200;
    const double decay = 6.9 / (rt60 * fs);
    const double norm = tailLevel * std::sqrt(2.0 * decay);
    for (int n = start; n < static_cast<int>(h.size()); ++n)
        h[static_cast<size_t>(n)] += static_cast<float>(norm * std::exp(-decay * (n - start)) * rng.gaussian());
    return h;
}

// In-place radix-2 transform (sign -1 forward, +1 inverse, unscaled).
inline void fftInPlace(std::vector<std::complex<double>>& a, int sign)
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
        const std::complex<double> w = std::polar(1.0, sign * 2.0 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

// y += h * x (linear convolution, truncated to y's length), by overlap-add.
inline void convolveAdd(const std::vector<float>& x, const std::vector<float>& h, float* y, int stride, int frames)
{
    size_t n = 1;
    while (n < 2 * h.size())
        n <<= 1;
    const size_t hop = n - h.size() + 1;
    std::vector<std::complex<double>> H(n, 0.0);
    for (size_t i = 0; i < h.size(); ++i)
        H[i] = h[i];
    fftInPlace(H, -1);
    for (size_t start = 0; start < static_cast<size_t>(frames); start += hop) {
        std::vector<std::complex<double>> X(n, 0.0);
        for (size_t i = 0; i < hop && start + i < x.size(); ++i)
            X[i] = x[start + i];
        fftInPlace(X, -1);
        for (size_t i = 0; i < n; ++i)
            X[i] *= H[i];
        fftInPlace(X, 1);
        for (size_t i = 0; i < n && start + i < static_cast<size_t>(frames); ++i)
            y[(start + i) * stride] += static_cast<float>(X[i].real() / static_cast<double>(n));
    }
}

inline TwoTalkerRecording makeTwoTalkers(const TwoTalkerSetup& setup)
{
    SeededNoise rng(setup.seed);
    TwoTalkerRecording rec;
    rec.fs = setup.fs;
    rec.nummics = static_cast<int>(setup.mics.size());
    rec.frames = static_cast<int>(setup.seconds * setup.fs);
    rec.mixture.assign(static_cast<size_t>(rec.frames) * rec.nummics, 0.0f);
    for (int s = 0; s < 2; ++s) {
        rec.dry[s] = speechLike(rec.frames, setup.fs, rng, setup.level[s]);
        for (int m = 0; m < rec.nummics; ++m) {
            const double d = (0.002 + arrivalDelay(setup.mics[m], setup.azimuth[s], 0.0f)) * setup.fs;
            const std::vector<float> h = roomResponse(d, setup.rt60, setup.tailLevel, setup.fs, rng);
            convolveAdd(rec.dry[s], h, rec.mixture.data() + m, rec.nummics, rec.frames);
        }
    }
    return rec;
}

// Subband sequences: seq[block][bin].
using SubbandSequence = std::vector<std::vector<std::complex<double>>>;

struct Explained {
    double e0 = 0.0;  // energy of the part fitted by talker 0
    double e1 = 0.0;
};

// For each sequence of ys, the energies of its parts explained by each talker over
// blocks [from, to) of one bin, fitted jointly with `lags` block lags of both
// talkers' dry sequences (least squares).
inline std::vector<Explained> explainedEnergies(const std::vector<const SubbandSequence*>& ys,
                                                const SubbandSequence& s0, const SubbandSequence& s1, int bin,
                                                int from, int to, int lags)
{
    using C = std::complex<double>;
    const int n = 2 * lags, T = to - from;
    std::vector<C> R(static_cast<size_t>(T) * n, 0.0);
    for (int t = 0; t < T; ++t)
        for (int j = 0; j < n; ++j) {
            const SubbandSequence& s = j < lags ? s0 : s1;
            const int k = from + t - j % lags;
            if (k >= 0)
                R[static_cast<size_t>(t) * n + j] = s[static_cast<size_t>(k)][static_cast<size_t>(bin)];
        }
    std::vector<C> A(static_cast<size_t>(n) * n, 0.0);
    for (int t = 0; t < T; ++t) {
        const C* r = &R[static_cast<size_t>(t) * n];
        for (int i = 0; i < n; ++i) {
            const C ri = std::conj(r[i]);
            for (int j = 0; j < n; ++j)
                A[static_cast<size_t>(i) * n + j] += ri * r[j];
        }
    }
    double trace = 0.0;
    for (int i = 0; i < n; ++i)
        trace += A[static_cast<size_t>(i) * n + i].real();
    for (int i = 0; i < n; ++i)
        A[static_cast<size_t>(i) * n + i] += 1e-9 * trace / n + 1e-30;
    std::vector<Explained> result;
    for (const SubbandSequence* y : ys) {
        std::vector<C> M = A, x(static_cast<size_t>(n), 0.0);
        for (int t = 0; t < T; ++t)
            for (int i = 0; i < n; ++i)
                x[static_cast<size_t>(i)] +=
                    std::conj(R[static_cast<size_t>(t) * n + i]) * (*y)[static_cast<size_t>(from + t)][static_cast<size_t>(bin)];
        for (int c = 0; c < n; ++c)
            for (int r = c + 1; r < n; ++r) {
                const C f = M[static_cast<size_t>(r) * n + c] / M[static_cast<size_t>(c) * n + c];
                for (int j = c; j < n; ++j)
                    M[static_cast<size_t>(r) * n + j] -= f * M[static_cast<size_t>(c) * n + j];
                x[static_cast<size_t>(r)] -= f * x[static_cast<size_t>(c)];
            }
        for (int c = n - 1; c >= 0; --c) {
            for (int j = c + 1; j < n; ++j)
                x[static_cast<size_t>(c)] -= M[static_cast<size_t>(c) * n + j] * x[static_cast<size_t>(j)];
            x[static_cast<size_t>(c)] /= M[static_cast<size_t>(c) * n + c];
        }
        Explained e;
        for (int t = 0; t < T; ++t) {
            C p0 = 0.0, p1 = 0.0;
            const C* r = &R[static_cast<size_t>(t) * n];
            for (int j = 0; j < lags; ++j) {
                p0 += x[static_cast<size_t>(j)] * r[j];
                p1 += x[static_cast<size_t>(lags + j)] * r[lags + j];
            }
            e.e0 += std::norm(p0);
            e.e1 += std::norm(p1);
        }
        result.push_back(e);
    }
    return result;
}

}  // namespace testsupport
