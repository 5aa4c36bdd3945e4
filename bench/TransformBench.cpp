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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using vexal::ComplexMatrix;
using vexal::ComplexVector;
using vexal::Vector;

namespace {

// Seconds per call of f: the best of several rounds of at least 20 ms each,
// so that other load on the machine counts as little as possible.
template <typename F>
double perCall(F&& f)
{
    using clock = std::chrono::steady_clock;
    for (int i = 0; i < 3; ++i) {
        f();
    }
    double best = 1e30;
    for (int round = 0; round < 7; ++round) {
        long calls = 0;
        long batch = 1;
        double elapsed = 0;
        const auto start = clock::now();
        while (elapsed < 0.02) {
            for (long i = 0; i < batch; ++i) {
                f();
            }
            calls += batch;
            batch *= 2;
            elapsed = std::chrono::duration<double>(clock::now() - start).count();
        }
        best = std::min(best, elapsed / calls);
    }
    return best;
}

void fillRandom(float* p, int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int i = 0; i < n; ++i) {
        p[i] = dist(gen);
    }
}

double fftwReal(int n)
{
    float* in = fftwf_alloc_real(n);
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    fillRandom(in, n, 1);
    const double t = perCall([&] { fftwf_execute(plan); });
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    return t;
}

double fftwComplex(int n)
{
    fftwf_complex* in = fftwf_alloc_complex(n);
    fftwf_complex* out = fftwf_alloc_complex(n);
    fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    fillRandom(reinterpret_cast<float*>(in), 2 * n, 2);
    const double t = perCall([&] { fftwf_execute(plan); });
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    return t;
}

void row(const char* backend, const char* kind, int n, double ours, double fftw)
{
    std::printf("%-8s %-8s %6d %12.3f %12.3f %8.2f%s\n", backend, kind, n, ours * 1e6, fftw * 1e6, ours / fftw,
                ours / fftw > 2.0 ? "  (over 2x)" : "");
}

}  // namespace

int main()
{
    std::printf("%-8s %-8s %6s %12s %12s %8s\n", "backend", "kind", "n", "ours us", "fftw us", "ratio");

    {
        vexal::transform::FFT_fft160 fft;
        Vector x(320);
        fillRandom(x.data(), 320, 3);
        ComplexVector fx(160), cx(160), cf(160);
        fillRandom(reinterpret_cast<float*>(cx.data()), 320, 4);
        row("fft160", "complex", 160, perCall([&] { fft.complexForward(&cx, &cf); }), fftwComplex(160));
        row("fft160", "real", 320, perCall([&] { fft.realForward(&x, &fx); }), fftwReal(320));
    }

    for (int n = 256; n <= 65536; n *= 2) {
        FFT_radix4 fft(n);
        Vector x(n);
        fillRandom(x.data(), n, 5);
        ComplexVector fx(n / 2 + 1);
        row("radix4", "real", n, perCall([&] { fft.realForward(&x, &fx); }), fftwReal(n));
        ComplexVector cx(n), cf(n);
        fillRandom(reinterpret_cast<float*>(cx.data()), 2 * n, 6);
        row("radix4", "complex", n, perCall([&] { fft.complexForward(&cx, &cf); }), fftwComplex(n));
    }

    for (int n : {640, 960, 1280}) {
        FFT_kissfft fft(n);
        Vector x(n);
        fillRandom(x.data(), n, 7);
        ComplexVector fx(n / 2);
        row("kissfft", "real", n, perCall([&] { fft.realForward(&x, &fx); }), fftwReal(n));
    }

    // Filter bank: analysis plus synthesis of one 10 ms block of 8 channels
    // (hop N at a sample rate of 100 N), as a fraction of those 10 ms.
    std::printf("\n%-12s %6s %12s %18s\n", "window type", "hop", "us/block", "fraction of 10 ms");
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
        std::printf("%-12d %6d %12.2f %18.4f\n", type, n, t * 1e6, t / 0.01);
    }
    return 0;
}
