// Times the engine's transforms per call next to FFTW's single-precision plan
// of the same size, and the polyphase filter bank against real time.
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/FFT_fft160.h"
#include "vexal/transform/FFT_kissfft.h"
#include "vexal/transform/FFT_radix4.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/transform/PPFBankSynthesizer.h"

#include <fftw3.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using vexal::ComplexMatrix;
using vexal::ComplexVector;
using vexal::Vector;
using vexal::transform::FFT_kissfft;
using vexal::transform::FFT_radix4;

namespace {

// Seconds per call of f over a batch of at least 5 ms.
template <typename F>
double batchPerCall(F& f)
{
    using clock = std::chrono::steady_clock;
    // Batches double until their summed time reaches 5 ms, so the clock is read once per batch and
    // its cost shrinks against the calls. A call of 1 us ends after batches of 1, 2, 4 and so on
    // up to 4096: 8191 calls in about 8.2 ms, since 4095 calls fall short of the limit.
    long calls = 0;
    long batch = 1;
    double elapsed = 0;
    const auto start = clock::now();
    while (elapsed < 0.005) {
        for (long i = 0; i < batch; ++i) {
            f();
        }
        calls += batch;
        batch *= 2;
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    }
    // elapsed runs from the first batch, so it is divided by the calls of all batches, not of the
    // last one.
    return elapsed / calls;
}

// The vector comes by value, so sorting leaves the caller's order alone. It must not be empty;
// with the odd counts used here the middle element is exact, index 5 of 11 or 3 of 7.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times are seconds per call. ratio is the median of the per-round ratios, so it need not equal
// ours divided by theirs.
struct SideBySide {
    double ours;
    double theirs;
    double ratio;
};

// Ours and theirs timed alternately in the same loop, so that load on the
// machine falls on both alike; medians of 11 rounds, the ratio per round.
template <typename F, typename G>
SideBySide sideBySide(F&& ours, G&& theirs)
{
    // Untimed calls first, so that cold caches and first-use work do not land in round one.
    for (int i = 0; i < 3; ++i) {
        ours();
        theirs();
    }
    std::vector<double> a, b, r;
    for (int round = 0; round < 11; ++round) {
        const double ta = batchPerCall(ours);
        const double tb = batchPerCall(theirs);
        a.push_back(ta);
        b.push_back(tb);
        // Both times of a round are taken back to back, so a slow spell that covers the round
        // largely cancels in its ratio.
        r.push_back(ta / tb);
    }
    return SideBySide{median(a), median(b), median(r)};
}

// Seconds per call of f: the median of several rounds.
template <typename F>
double perCall(F&& f)
{
    for (int i = 0; i < 3; ++i) {
        f();
    }
    std::vector<double> t;
    for (int round = 0; round < 7; ++round) {
        t.push_back(batchPerCall(f));
    }
    return median(t);
}

// The fixed seed gives each run the same data. Complex buffers are filled as 2n floats, real and
// imaginary parts interleaved.
void fillRandom(float* p, int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int i = 0; i < n; ++i) {
        p[i] = dist(gen);
    }
}

// FFTW's forward and inverse plans of one size, run as one forward + inverse call.
struct FftwReal {
    explicit FftwReal(int n) : in(fftwf_alloc_real(n)), back(fftwf_alloc_real(n)), out(fftwf_alloc_complex(n / 2 + 1))
    {
        forward = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
        // The inverse writes to back, so in keeps its values from call to call. A complex-to-real
        // plan may destroy its input, which does no harm because the forward plan refills out
        // first.
        inverse = fftwf_plan_dft_c2r_1d(n, out, back, FFTW_MEASURE);
        // Planning with FFTW_MEASURE overwrites the arrays, so the input is filled only once both
        // plans exist.
        fillRandom(in, n, 1);
    }
    ~FftwReal()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(in);
        fftwf_free(back);
        fftwf_free(out);
    }
    void operator()()
    {
        fftwf_execute(forward);
        fftwf_execute(inverse);
    }
    float* in;
    float* back;
    fftwf_complex* out;
    fftwf_plan forward, inverse;
};

// Holds its buffers and plans by raw pointer and frees them in the destructor, so it must go by
// reference, as sideBySide takes it; a copy would free them twice. FftwReal is under the same
// rule.
struct FftwComplex {
    explicit FftwComplex(int n) : in(fftwf_alloc_complex(n)), out(fftwf_alloc_complex(n)), back(fftwf_alloc_complex(n))
    {
        forward = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
        inverse = fftwf_plan_dft_1d(n, out, back, FFTW_BACKWARD, FFTW_MEASURE);
        fillRandom(reinterpret_cast<float*>(in), 2 * n, 2);
    }
    ~FftwComplex()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(in);
        fftwf_free(out);
        fftwf_free(back);
    }
    void operator()()
    {
        fftwf_execute(forward);
        fftwf_execute(inverse);
    }
    fftwf_complex* in;
    fftwf_complex* out;
    fftwf_complex* back;
    fftwf_plan forward, inverse;
};

// Times arrive in seconds and print in microseconds; a ratio above 1 means ours is the slower. The
// last argument names the other library in the final column.
void row(const char* backend, const char* kind, int n, const SideBySide& t, const char* against = "fftw")
{
    std::printf("%-8s %-8s %6d %12.3f %12.3f %8.2f  %s\n", backend, kind, n, t.ours * 1e6, t.theirs * 1e6, t.ratio,
                against);
}

}  // namespace

int main()
{
    std::printf("Forward + inverse per call, ours and the other timed alternately (medians of 11 rounds).\n");
    std::printf("%-8s %-8s %6s %12s %12s %8s  %s\n", "backend", "kind", "n", "ours us", "other us", "ratio", "other");

    {
        vexal::transform::FFT_fft160 fft;
        Vector x(320), y(320);
        fillRandom(x.data(), 320, 3);
        // The real transform of 320 points gets 160 complex elements here, where FFTW's
        // real-to-complex output takes 161.
        ComplexVector fx(160), cx(160), cf(160), cy(160);
        fillRandom(reinterpret_cast<float*>(cx.data()), 320, 4);
        FftwComplex c160(160);
        row("fft160", "complex", 160, sideBySide([&] { fft.complexForward(&cx, &cf); fft.complexInverse(&cf, &cy); },
                                                 c160));
        FftwReal r320(320);
        row("fft160", "real", 320, sideBySide([&] { fft.realForward(&x, &fx); fft.realInverse(&fx, &y); }, r320));
    }

    // Nine sizes, the powers of two from 256 to 65536, each with its own freshly measured FFTW
    // plans.
    for (int n = 256; n <= 65536; n *= 2) {
        FFT_radix4 fft(n);
        Vector x(n), y(n);
        fillRandom(x.data(), n, 5);
        ComplexVector fx(n / 2 + 1);
        FftwReal real(n);
        row("radix4", "real", n, sideBySide([&] { fft.realForward(&x, &fx); fft.realInverse(&fx, &y); }, real));
        ComplexVector cx(n), cf(n), cy(n);
        fillRandom(reinterpret_cast<float*>(cx.data()), 2 * n, 6);
        FftwComplex complex(n);
        row("radix4", "complex", n,
            sideBySide([&] { fft.complexForward(&cx, &cf); fft.complexInverse(&cf, &cy); }, complex));
    }

    // The kissfft sizes against kissfft called directly.
    for (int n : {640, 960, 1280}) {
        FFT_kissfft fft(n);
        Vector x(n), y(n);
        fillRandom(x.data(), n, 7);
        ComplexVector fx(n / 2);
        // With null memory arguments kiss_fftr_alloc takes the memory from the heap, so both
        // configurations are freed below, after the timing that uses them. The second argument
        // picks the direction, 1 for the inverse.
        kiss_fftr_cfg forward = kiss_fftr_alloc(n, 0, nullptr, nullptr);
        kiss_fftr_cfg inverse = kiss_fftr_alloc(n, 1, nullptr, nullptr);
        std::vector<kiss_fft_cpx> bins(n / 2 + 1);
        std::vector<float> back(n);
        row("kissfft", "real", n, sideBySide([&] { fft.realForward(&x, &fx); fft.realInverse(&fx, &y); },
                                             [&] {
                                                 kiss_fftr(forward, x.data(), bins.data());
                                                 kiss_fftri(inverse, bins.data(), back.data());
                                             }),
            "kissfft");
        kiss_fftr_free(forward);
        kiss_fftr_free(inverse);
    }

    // Filter bank: analysis plus synthesis of one block of 8 channels, as a
    // fraction of the block's real time at 16 kHz (the hop of each type).
    std::printf("\n%-12s %6s %8s %12s %16s\n", "window type", "hop", "hop ms", "us/block", "fraction of hop");
    const int chans = 8;
    for (int type = 0; type < vexal::transform::kPPFWindowTypes; ++type) {
        const auto wt = static_cast<vexal::transform::PPFWindowType>(type);
        vexal::transform::PPFBankAnalyzer ana(chans, wt);
        vexal::transform::PPFBankSynthesizer syn(chans, wt);
        const int n = ana.blockSize();
        std::vector<float> in(chans * n), out(chans * n);
        fillRandom(in.data(), chans * n, 8);
        for (float& v : in) {
            v *= 0.1f;
        }
        ComplexMatrix bins(chans, n);
        const double t = perCall([&] {
            ana.analyze(in.data(), &bins);
            syn.synthesize(&bins, out.data());
        });
        // All 8 channels share one hop, so the fraction covers their work together: 50 us on a
        // 160-sample hop of 10 ms would print 0.0050, and a value below 1 keeps up with real time.
        const double hop = n / 16000.0;
        std::printf("%-12d %6d %8.1f %12.2f %16.4f\n", type, n, hop * 1e3, t * 1e6, t / hop);
    }
    return 0;
}
