// Per-block hot paths of the kernels at the engine's sizes (160 bins; 2, 4
// and 8 channels), each next to the same computation written with Eigen in
// its natural per-bin layout. Prints time per call and the ratio ours/Eigen.

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/BlockMixer.h"

#include <Eigen/Cholesky>
#include <Eigen/Dense>
#include <Eigen/LU>

#include <algorithm>
#include <chrono>
#include <complex>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace vexal;
using cf = std::complex<float>;
using EMatX = Eigen::Matrix<cf, Eigen::Dynamic, Eigen::Dynamic>;

namespace {

constexpr int kBins = 160;
constexpr int kTaps = 4;
volatile float gSink;

using Clock = std::chrono::steady_clock;

// Iterations that take about 10 ms.
int calibrate(const std::function<void()>& call)
{
    int iters = 1;
    for (;;) {
        const auto t0 = Clock::now();
        for (int i = 0; i < iters; ++i)
            call();
        if (std::chrono::duration<double>(Clock::now() - t0).count() > 0.01)
            return iters;
        iters *= 2;
    }
}

double timeOnce(const std::function<void()>& call, int iters)
{
    const auto t0 = Clock::now();
    for (int i = 0; i < iters; ++i)
        call();
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / iters;
}

// Best time per call in nanoseconds, ours and the reference measured in
// alternation so that both see the same machine load.
std::pair<double, double> timePair(const std::function<void()>& a, const std::function<void()>& b)
{
    const int ia = calibrate(a), ib = calibrate(b);
    double ta = 1e300, tb = 1e300;
    for (int rep = 0; rep < 9; ++rep) {
        ta = std::min(ta, timeOnce(a, ia));
        tb = std::min(tb, timeOnce(b, ib));
    }
    return {ta, tb};
}

double timeIt(const std::function<void()>& call) { return timeOnce(call, calibrate(call)); }

struct Row {
    std::string name;
    double ours;
    double eigen;
};

std::vector<Row> gRows;

void report(const std::string& name, const std::function<void()>& ours, const std::function<void()>& eigen)
{
    const auto t = timePair(ours, eigen);
    gRows.push_back({name, t.first, t.second});
    const Row& r = gRows.back();
    std::printf("%-34s %10.0f %10.0f %7.2f%s\n", r.name.c_str(), r.ours, r.eigen, r.ours / r.eigen,
                r.ours / r.eigen > 2.0 ? "  > 2x" : "");
    std::fflush(stdout);
}

float uniform(std::mt19937& g) { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(g); }

// Hermitian positive definite slices: random B, then B B^H / n + I.
template <typename EMat>
void fillHermitian(ComplexTensor3* t, std::vector<EMat>& e, std::mt19937& g)
{
    const int n = t->numRows();
    e.assign(kBins, EMat(n, n));
    for (int f = 0; f < kBins; ++f) {
        EMat b(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                b(i, j) = cf(uniform(g), uniform(g));
        EMat a = b * b.adjoint() / float(n) + EMat::Identity(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                t->data()[i][j][f] = Complex{a(i, j).real(), i == j ? 0.0f : a(i, j).imag()};
        e[f] = a;
    }
}

// Eigen gets fixed-size N x N matrices, its fastest form for small sizes.
template <int N>
void benchChannels(std::mt19937& g)
{
    using EMat = Eigen::Matrix<cf, N, N>;
    using EVec = Eigen::Matrix<cf, N, 1>;
    const int n = N;
    ComplexTensor3 cov(n, n, kBins), inv(n, n, kBins), work(n, n, kBins);
    std::vector<EMat> ecov, einv(kBins, EMat(n, n));
    // Frames are N x bins, bins in columns.
    fillHermitian(&cov, ecov, g);
    ComplexMatrix x(n, kBins), y(n, kBins);
    Eigen::Matrix<cf, N, Eigen::Dynamic> ex(n, kBins), ey(n, kBins);
    for (int i = 0; i < n; ++i)
        for (int f = 0; f < kBins; ++f) {
            x.data()[i][f] = Complex{uniform(g), uniform(g)};
            ex(i, f) = cf(x.data()[i][f].re, x.data()[i][f].im);
        }
    const std::string tag = " (" + std::to_string(n) + " ch)";

    // The covariance stays bounded with alpha + beta = 1 and |x| <= sqrt(2).
    // Ours computes the upper triangle (and mirrors it): Eigen gets the same
    // work, its self-adjoint rank update of the upper triangle.
    report("updateCovariance" + tag,
           [&] { BLAS::updateCovariance(0.9f, &cov, 0.1f, &x, &cov); },
           [&] {
               for (int f = 0; f < kBins; ++f) {
                   ecov[f].template triangularView<Eigen::Upper>() *= 0.9f;
                   ecov[f].template selfadjointView<Eigen::Upper>().rankUpdate(ex.col(f), 0.1f);
               }
           });

    EMat eye = EMat::Identity(n, n), loaded(n, n);
    Eigen::LLT<EMat, Eigen::Upper> llt(n);
    // Eigen's two usual routes, by Cholesky and by its closed-form or LU
    // inverse; the faster one is the row's reference.
    const auto eigenLlt = [&] {
        for (int f = 0; f < kBins; ++f) {
            loaded = ecov[f];
            loaded.diagonal().array() += 1e-5f;
            llt.compute(loaded);
            einv[f] = llt.solve(eye);
        }
    };
    const auto eigenInverse = [&] {
        for (int f = 0; f < kBins; ++f) {
            loaded = ecov[f];
            loaded.diagonal().array() += 1e-5f;
            einv[f] = loaded.inverse();
        }
    };
    report("invertHermitian" + tag,
           [&] { BLAS::invertHermitian(1e-5f, &cov, &work, &inv, 0, kBins); },
           timeIt(eigenLlt) < timeIt(eigenInverse) ? std::function<void()>(eigenLlt)
                                                    : std::function<void()>(eigenInverse));

    Vector q(kBins);
    EVec tmp(n);
    std::vector<float> eq(kBins);
    report("quadraticForm" + tag,
           [&] { BLAS::quadraticForm(&cov, &x, &q); },
           [&] {
               for (int f = 0; f < kBins; ++f) {
                   tmp.noalias() = ecov[f] * ex.col(f);
                   eq[f] = ex.col(f).dot(tmp).real();
               }
               gSink = eq[0];
           });

    report("multiplyBins tensor x frame" + tag,
           [&] { BLAS::multiplyBins(&cov, &x, &y); },
           [&] {
               for (int f = 0; f < kBins; ++f)
                   ey.col(f).noalias() = ecov[f] * ex.col(f);
           });

    report("multiplyBins tensor x tensor" + tag,
           [&] { BLAS::multiplyBins(&cov, &inv, &work); },
           [&] {
               for (int f = 0; f < kBins; ++f)
                   loaded.noalias() = ecov[f] * einv[f];
               gSink = loaded(0, 0).real();
           });

    // Block mixer: n inputs, n outputs, kTaps blocks per filter.
    transform::BlockMixer mixer(n, n, kBins, kTaps);
    std::vector<EMatX> efilt(n * n, EMatX(kTaps, kBins)), ehist(n, EMatX::Zero(kTaps, kBins));
    for (int m = 0; m < n; ++m)
        for (int i = 0; i < n; ++i)
            for (int t = 0; t < kTaps; ++t)
                for (int f = 0; f < kBins; ++f) {
                    const cf v(uniform(g) * 0.1f, uniform(g) * 0.1f);
                    mixer.filter(m, i)->data()[t][f] = Complex{v.real(), v.imag()};
                    efilt[m * n + i](t, f) = v;
                }
    ComplexMatrix mixOut(n, kBins);
    Eigen::Array<cf, Eigen::Dynamic, Eigen::Dynamic> eout(n, kBins);
    int head = 0;
    report("BlockMixer::mix" + tag,
           [&] { mixer.mix(&x, &mixOut); },
           [&] {
               // Ring of history rows; tap t meets the block t blocks old.
               head = (head + kTaps - 1) % kTaps;
               for (int i = 0; i < n; ++i)
                   ehist[i].row(head) = ex.row(i);
               eout.setZero();
               for (int m = 0; m < n; ++m)
                   for (int i = 0; i < n; ++i)
                       for (int t = 0; t < kTaps; ++t)
                           eout.row(m) += efilt[m * n + i].row(t).array() *
                                          ehist[i].row((head + t) % kTaps).array();
               gSink = eout(0, 0).real();
           });
}

}  // namespace

int main()
{
    std::mt19937 g(2026);
    std::printf("%-34s %10s %10s %7s\n", "kernel (160 bins)", "ours ns", "Eigen ns", "ratio");
    benchChannels<2>(g);
    benchChannels<4>(g);
    benchChannels<8>(g);
    int over = 0;
    for (const Row& r : gRows)
        over += r.ours / r.eigen > 2.0;
    std::printf("%d of %zu rows slower than 2x Eigen\n", over, gRows.size());
    return 0;
}
