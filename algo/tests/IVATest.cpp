/*
 * Tests the blind source separation cores and the beamformers built on them. The cores are fed
 * synthetic mixtures whose mixing matrices are known, so the learnt filter can be multiplied by
 * the true mixing and the leak read off directly. The beamformers are checked for delay,
 * pass-through before learning, length limits and finite steering data. Finally they run on a
 * two-talker recording, where separation is judged from the energy each talker contributes to the
 * outputs and to the microphones. Learning happens inside process, so results depend on feeding
 * the frames in order and on judging only after enough of them.
 */
#include "SeparationRecording.h"
#include "vexal/bf/BFBypass.h"
#include "vexal/bf/PilotAuxIVA.h"
#include "vexal/bf/StereoAuxIVA.h"
#include "vexal/bf/StereoIVA.h"
#include "vexal/bf/StereoIVAV4.h"
#include "vexal/bf/SubbandAuxIVA2.h"
#include "vexal/bf/TwoLevelIVA.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/PPFBankAnalyzer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace vexal;
using testsupport::SubbandSequence;

namespace {

// Sources with one Laplacian-like scale per frame shared by every point (what
// ties the points of one source together), mixed instantaneously per point.
struct PointMixture {
    // Owned by the struct and deleted in its destructor, so a mixture must be passed by pointer or
    // reference. A copy would delete the frames twice.
    std::vector<ComplexMatrix*> frames;
    std::vector<std::complex<float>> mix;  // 2 x 2 per point, row-major
    ~PointMixture()
    {
        for (ComplexMatrix* m : frames)
            delete m;
    }
};

// Appends to both lists, so it expects an empty mixture. The mixing is drawn once per point and
// stays fixed over time, and the seed makes runs repeatable.
void makePointMixture(PointMixture* pm, int numframes, int points, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::exponential_distribution<float> scale(1.0f);
    for (int p = 0; p < points; ++p)
        for (int e = 0; e < 4; ++e)
            pm->mix.push_back({g(gen), g(gen)});
    for (int t = 0; t < numframes; ++t) {
        // One scale per source and frame multiplies all points. Without this common loudness,
        // nothing would tie an output at one point to the same source at another.
        const float s0 = scale(gen), s1 = scale(gen);
        ComplexMatrix* x = new ComplexMatrix(2, points);
        for (int p = 0; p < points; ++p) {
            const std::complex<float> a(s0 * g(gen), s0 * g(gen)), b(s1 * g(gen), s1 * g(gen));
            const std::complex<float>* m = &pm->mix[static_cast<size_t>(4 * p)];
            // Row 0 of the matrix, m[0] and m[1], gives microphone 0, and row 1 gives microphone
            // 1.
            const std::complex<float> x0 = m[0] * a + m[1] * b, x1 = m[2] * a + m[3] * b;
            x->set(0, p, x0.real(), x0.imag());
            x->set(1, p, x1.real(), x1.imag());
        }
        pm->frames.push_back(x);
    }
}

// Worst per-point separation of a 2 x 2 filter set applied to the mixing matrices: the
// smaller of the two outputs' target-to-leak ratios (dB), over all points.
double worstSeparation(const PointMixture& pm, const std::function<std::complex<float>(int, int, int)>& filter,
                       int points)
{
    double worst = 1e9;
    for (int p = 0; p < points; ++p) {
        const std::complex<float>* m = &pm.mix[static_cast<size_t>(4 * p)];
        std::complex<float> g[2][2];
        for (int o = 0; o < 2; ++o)
            for (int s = 0; s < 2; ++s)
                g[o][s] = filter(o, 0, p) * m[s] + filter(o, 1, p) * m[2 + s];
        for (int o = 0; o < 2; ++o) {
            const double a = std::norm(g[o][0]), b = std::norm(g[o][1]);
            // The floor of 1e-30 avoids a division by zero when the leak vanishes.
            worst = std::min(worst, 10.0 * std::log10(std::max(a, b) / std::max(std::min(a, b), 1e-30)));
        }
    }
    return worst;
}

}  // namespace

TEST(PilotAuxIVA, FirstOutputCopiesTheInputAndEveryCallLearns)
{
    bf::PilotAuxIVA core(2, 8, 0.0f, nullptr);
    ComplexMatrix in(2, 8), out(2, 8);
    for (int p = 0; p < 8; ++p) {
        in.set(0, p, 0.1f * p, -0.2f);
        in.set(1, p, 0.3f, 0.05f * p);
    }
    // The output of the first call equals the input exactly, so adaptation must not yet show in
    // it.
    core.process(0.99f, false, &in, &out);
    for (int r = 0; r < 2; ++r)
        for (int p = 0; p < 8; ++p) {
            EXPECT_EQ(out.get(r, p).re, in.get(r, p).re);
            EXPECT_EQ(out.get(r, p).im, in.get(r, p).im);
        }
    const Complex before = core.outputFilter()->get(0, 1, 3);
    // A null output is allowed and still updates the filter. The off-diagonal entry read before
    // and after has to differ.
    core.process(0.99f, false, &in, nullptr);
    const Complex after = core.outputFilter()->get(0, 1, 3);
    EXPECT_TRUE(before.re != after.re || before.im != after.im);
}

TEST(PilotAuxIVA, PilotWeighsOnlyTheLeadingSources)
{
    // Ratio 1 and probability 0: source 0 gets the floor's weight 0.01^-0.9 whatever the
    // energy; source 1 (past the pilot) weighs its own energy.
    Vector target(1);
    target.set(0, 0.0f);
    // Three sources but a pilot of length 1, so the pilot governs source 0 only.
    bf::PilotAuxIVA guided(3, 4, 1.0f, &target);
    bf::PilotAuxIVA plain(3, 4, 0.0f, nullptr);
    ComplexMatrix in(3, 4);
    for (int r = 0; r < 3; ++r)
        for (int p = 0; p < 4; ++p)
            in.set(r, p, 0.2f * (r + 1), 0.1f * p);
    // Rebuilds by hand the weights the guided core should use: energy over all points, floored at
    // 0.01, to the power -0.9. Source 1 has energy 0.64 + 0.14 = 0.78 and weight about 1.25.
    // Microphone energies can stand in for output energies here because this is the first call.
    Vector phi(3);
    for (int r = 0; r < 3; ++r) {
        float e = 0.0f;
        for (int p = 0; p < 4; ++p)
            e = e + in.abs2(r, p);
        phi.set(r, static_cast<float>(std::pow(static_cast<double>(std::max(e, 0.01f)), -0.9)));
    }
    // Source 0 has energy 0.30, which would give a weight near 2.96. The pilot replaces it with
    // the floor's weight, 63.1.
    phi.set(0, static_cast<float>(std::pow(0.01, -0.9)));
    EXPECT_NEAR(phi.get(0), 63.1f, 0.05f);
    guided.process(0.99f, true, &in, nullptr);
    // The plain core receives the weights directly. The filters are compared for exact equality,
    // so the sums above have to follow the same order and precision as the core's own.
    plain.update(0.99f, true, &phi, &in);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int p = 0; p < 4; ++p) {
                EXPECT_EQ(guided.outputFilter()->get(i, j, p).re, plain.outputFilter()->get(i, j, p).re);
                EXPECT_EQ(guided.outputFilter()->get(i, j, p).im, plain.outputFilter()->get(i, j, p).im);
            }
}

TEST(IVACores, SeparateAnInstantaneousMixturePerPoint)
{
    const int points = 16;
    PointMixture pm;
    // 3000 frames give the cores time to converge, as the filter is judged only once, after the
    // last frame.
    makePointMixture(&pm, 3000, points, 3);
    {
        bf::PilotAuxIVA core(2, points, 0.0f, nullptr);
        for (ComplexMatrix* x : pm.frames)
            core.process(0.99f, false, x, nullptr);
        const double sep = worstSeparation(
            pm, [&](int o, int n, int p) {
                const Complex c = core.outputFilter()->get(o, n, p);
                return std::complex<float>(c.re, c.im);
            },
            points);
        // 20 dB at the worst point means that no output at any point holds more than 1/100 of its
        // target's power as leak.
        EXPECT_GT(sep, 20.0) << "PilotAuxIVA";
    }
    // Type 3 keeps raw rows, which the rejection test mostly turns away.
    for (int type : {0, 1}) {
        bf::StereoAuxIVA core(points);
        for (ComplexMatrix* x : pm.frames)
            core.process(0.99f, 0.001f, type, x, nullptr);
        const double sep = worstSeparation(
            pm, [&](int o, int n, int p) {
                const Complex c = core.demix()->get(o, n, p);
                return std::complex<float>(c.re, c.im);
            },
            points);
        EXPECT_GT(sep, 20.0) << "StereoAuxIVA type " << type;
    }
}

// Checks the scaling of the learnt filters, which separation alone leaves open. A one at (k, k) of
// the mixing estimate means that output k carries its source at the level found at microphone k.
TEST(StereoAuxIVA, BackProjectionMakesEachOutputItsSourceAtAMicrophone)
{
    const int points = 8;
    PointMixture pm;
    makePointMixture(&pm, 3000, points, 9);
    bf::StereoAuxIVA core(points);
    for (ComplexMatrix* x : pm.frames)
        core.process(0.99f, 0.001f, 0, x, nullptr);
    // Type 0: the inverse of the demixing matrix has ones on its diagonal.
    const ComplexTensor3* a = core.mixing();
    for (int p = 0; p < points; ++p)
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(a->get(k, k, p).re, 1.0f, 1e-3f) << p;
            EXPECT_NEAR(a->get(k, k, p).im, 0.0f, 1e-3f) << p;
        }
}

// Compares the delay each beamformer reports with the delay seen in its output. Before the filters
// have learnt much, each row must return its own microphone, late by that many blocks and preceded
// by zeros.
TEST(IVABeamformers, ReportTheirShapeAndPassMicrophonesThroughUntilLearnt)
{
    struct Case {
        std::string name;
        std::function<bf::BFInterface*()> make;
        int delay;
        int zeroBlocks;
    };
    // The expected delay depends on the block size: 4 blocks at 160 bins and 1 block at 320.
    const Case cases[] = {
        {"500 level 0", [] { return new bf::TwoLevelIVA(2, 160, 0, 0, false); }, 4, 4},
        {"500 at 320 bins", [] { return new bf::TwoLevelIVA(3, 320, 0, 0, false); }, 1, 1},
        {"401", [] { return new bf::SubbandAuxIVA2(32, false); }, 4, 4},
        {"402 level 0", [] { return new bf::StereoIVA(160, 0, 0, false); }, 4, 4},
    };
    for (const Case& c : cases) {
        std::unique_ptr<bf::BFInterface> bf(c.make());
        EXPECT_EQ(bf->delay(), c.delay) << c.name;
        const int m = bf->numMics(), k = bf->numBins();
        ComplexMatrix in(m, k), out(m, k);
        std::vector<std::vector<float>> sent;
        // The learner's first bins move within a few blocks; bin k-1 is reached last.
        const int probe = k - 1;
        for (int b = 0; b < c.zeroBlocks + 3; ++b) {
            std::vector<float> v;
            for (int r = 0; r < m; ++r) {
                // The value grows with block and row, so a wrong delay or swapped rows would show.
                // Microphone 1 sends 0.02 in block 0, and with a delay of 4 that value is due in
                // block 4.
                for (int f = 0; f < k; ++f)
                    in.set(r, f, 0.01f * (b + 1) * (r + 1), 0.002f * f);
                v.push_back(in.get(r, probe).re);
            }
            sent.push_back(v);
            bf->process(&in, &out);
            for (int r = 0; r < m; ++r) {
                const float want = b < c.zeroBlocks ? 0.0f : sent[static_cast<size_t>(b - c.zeroBlocks)][static_cast<size_t>(r)];
                EXPECT_NEAR(out.get(r, probe).re, want, 1e-6f) << c.name << " block " << b << " row " << r;
            }
        }
    }
    bf::SubbandAuxIVA2 subband(32, true);
    EXPECT_EQ(subband.numBins(), 160);
    // No steering data here even though the last argument is true, unlike TwoLevelIVA, whose data
    // are read in a later test.
    EXPECT_EQ(subband.sslData(), nullptr);
}

// Twice a length near 2^30 would overflow the transform size: past what an int
// holds the length is a programming error (the holder refuses far shorter ones).
TEST(IVABeamformersDeathTest, FilterLengthPastTheBoundIsAProgrammingError)
{
    // Twice 1 << 30 is 2^31, one more than an int can hold. The check relies on assert, so it
    // needs a build that keeps assertions.
    EXPECT_DEATH(bf::TwoLevelIVA(2, 160, 1 << 30, 0, false), "Assertion failed: .*kMaxCausalTaps");
    EXPECT_DEATH(bf::StereoIVA(160, INT_MAX, 0, false), "Assertion failed: .*kMaxCausalTaps");
}

// The state estimate takes any length, however large, without overflow: its
// largest value is past what a 64-bit count holds.
TEST(IVABeamformers, StateEstimateGrowsWithTheLengthWithoutOverflow)
{
    // The estimate is a double, which can exceed the 64-bit limit of about 9.2e18 where an integer
    // count would overflow.
    const double longest = bf::TwoLevelIVA::stateBytes(100, 640, INT_MAX);
    EXPECT_TRUE(std::isfinite(longest));
    EXPECT_GT(longest, static_cast<double>(LLONG_MAX));
    EXPECT_GT(bf::StereoIVA::stateBytes(160, INT_MAX), bf::StereoIVA::stateBytes(160, 1 << 20));
    EXPECT_GT(bf::StereoIVA::stateBytes(160, 1 << 20), bf::StereoIVA::stateBytes(160, 0));
}

TEST(IVABeamformers, SteeringDataStayWithinTheTransformForShortFilters)
{
    // A causal length below the look-ahead makes the second-level transform just
    // twice the look-ahead; the steering sum then reaches its end.
    bf::TwoLevelIVA bf(2, 16, 1, 0, true);
    ComplexMatrix in(2, 16), out(2, 16);
    for (int b = 0; b < 40; ++b) {
        for (int r = 0; r < 2; ++r)
            for (int f = 0; f < 16; ++f)
                in.set(r, f, std::sin(0.3f * b + r + f), std::cos(0.7f * b * (r + 1)));
        bf.process(&in, &out);
    }
    const ComplexTensor3* s = bf.sslData();
    // Only finiteness is checked, over both microphones, both outputs and all 16 bins. The values
    // themselves are not compared.
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < 2; ++k)
            for (int f = 0; f < 16; ++f)
                EXPECT_TRUE(std::isfinite(s->get(m, k, f).re) && std::isfinite(s->get(m, k, f).im));
}

namespace {

// Subband sequences of the channels of an interleaved recording.
std::vector<SubbandSequence> analyse(const std::vector<float>& x, int numchs, int frames)
{
    transform::PPFBankAnalyzer ana(numchs, 160);
    ComplexMatrix spectra(numchs, 160);
    std::vector<SubbandSequence> seq(static_cast<size_t>(numchs));
    for (int start = 0; start + 160 <= frames; start += 160) {
        ana.analyze(x.data() + static_cast<size_t>(start) * numchs, &spectra);
        for (int c = 0; c < numchs; ++c) {
            std::vector<std::complex<double>> row(160);
            for (int f = 0; f < 160; ++f)
                row[static_cast<size_t>(f)] = {spectra.get(c, f).re, spectra.get(c, f).im};
            seq[static_cast<size_t>(c)].push_back(row);
        }
    }
    return seq;
}

// Improvements in dB, averaged over the two outputs. Each band covers 40 of the 160 bins.
struct SeparationFigures {
    double overall = 0.0;
    double band[4] = {0.0, 0.0, 0.0, 0.0};
};

// SIR improvement of two outputs over the microphone of the same index, each output
// judged against the talker it holds most of, over the last `evalBlocks` blocks.
SeparationFigures sirImprovement(bf::BFInterface* bf, const testsupport::TwoTalkerRecording& rec, int evalBlocks)
{
    const std::vector<SubbandSequence> mics = analyse(rec.mixture, 2, rec.frames);
    const std::vector<SubbandSequence> dry0 = analyse(rec.dry[0], 1, rec.frames);
    const std::vector<SubbandSequence> dry1 = analyse(rec.dry[1], 1, rec.frames);
    const int blocks = static_cast<int>(mics[0].size());
    SubbandSequence outs[2];
    ComplexMatrix in(2, 160), out(2, 160);
    for (int t = 0; t < blocks; ++t) {
        for (int c = 0; c < 2; ++c)
            for (int f = 0; f < 160; ++f)
                in.set(c, f, static_cast<float>(mics[static_cast<size_t>(c)][static_cast<size_t>(t)][static_cast<size_t>(f)].real()),
                       static_cast<float>(mics[static_cast<size_t>(c)][static_cast<size_t>(t)][static_cast<size_t>(f)].imag()));
        bf->process(&in, &out);
        for (int c = 0; c < 2; ++c) {
            std::vector<std::complex<double>> row(160);
            for (int f = 0; f < 160; ++f)
                row[static_cast<size_t>(f)] = {out.get(c, f).re, out.get(c, f).im};
            outs[c].push_back(row);
        }
    }
    // e[channel][talker] per band; channels: out 0, out 1, mic 0, mic 1.
    double e[4][4][2] = {};
    const std::vector<const SubbandSequence*> ys = {&outs[0], &outs[1], &mics[0], &mics[1]};
    // Every fourth bin is evaluated, from 2 to 158, which puts ten bins in each band. Bin 38 falls
    // in band 0 and bin 42 in band 1.
    for (int f = 2; f < 160; f += 4) {
        const std::vector<testsupport::Explained> ex =
            testsupport::explainedEnergies(ys, dry0[0], dry1[0], f, blocks - evalBlocks, blocks, 24);
        for (int c = 0; c < 4; ++c) {
            e[c][f / 40][0] += ex[static_cast<size_t>(c)].e0;
            e[c][f / 40][1] += ex[static_cast<size_t>(c)].e1;
        }
    }
    // Energies are added over the bands before the ratio is taken, so strong bins count for more
    // than weak ones. bandTo is excluded.
    auto sir = [&](int c, int target, int bandFrom, int bandTo) {
        double t = 0.0, i = 0.0;
        for (int b = bandFrom; b < bandTo; ++b) {
            t += e[c][b][target];
            i += e[c][b][1 - target];
        }
        return 10.0 * std::log10(t / i);
    };
    SeparationFigures fig;
    for (int o = 0; o < 2; ++o) {
        // The talker with more energy over all bands becomes the target, and the same choice is
        // used for every band. A band where the talkers are swapped therefore lowers the figure
        // instead of passing as separated.
        const int target = sir(o, 0, 0, 4) > 0.0 ? 0 : 1;
        // The microphone's own ratio is subtracted, so only the gain counts. An output at 12 dB
        // over a microphone at 1 dB adds 0.5 * 11 = 5.5 to the average.
        fig.overall += 0.5 * (sir(o, target, 0, 4) - sir(2 + o, target, 0, 4));
        for (int b = 0; b < 4; ++b)
            fig.band[b] += 0.5 * (sir(o, target, b, b + 1) - sir(2 + o, target, b, b + 1));
    }
    return fig;
}

}  // namespace

TEST(IVABeamformers, SeparateTwoTalkersInAReverberantRoom)
{
    testsupport::TwoTalkerSetup setup;
    // One recording serves all cases, so their figures can be compared directly.
    const testsupport::TwoTalkerRecording rec = testsupport::makeTwoTalkers(setup);
    struct Case {
        std::string name;
        std::function<bf::BFInterface*()> make;
    };
    const Case cases[] = {
        {"500", [] { return new bf::TwoLevelIVA(2, 160, 0, 0, false); }},
        {"401", [] { return new bf::SubbandAuxIVA2(32, false); }},
        {"402", [] { return new bf::StereoIVA(160, 0, 0, false); }},
        {"403", [] { return new bf::StereoIVAV4(160, 0, 0.0f, false); }},
    };
    // The measure itself: passing the microphones through gains nothing.
    {
        bf::BFBypass bypass(2, 2, 160);
        // A bypass has to score near 0 dB. A larger figure would mean that the measure itself
        // creates improvement.
        EXPECT_LT(std::fabs(sirImprovement(&bypass, rec, 500).overall), 1.0);
    }
    for (const Case& c : cases) {
        std::unique_ptr<bf::BFInterface> bf(c.make());
        const SeparationFigures fig = sirImprovement(bf.get(), rec, 500);
        std::printf("bf %s: SIR improvement %.1f dB overall, bands %.1f %.1f %.1f %.1f dB\n", c.name.c_str(),
                    fig.overall, fig.band[0], fig.band[1], fig.band[2], fig.band[3]);
        // The overall figure must reach a tenfold power ratio, and each band about a threefold
        // one, so a good average cannot hide a band that failed to separate.
        EXPECT_GE(fig.overall, 10.0) << c.name;
        for (int b = 0; b < 4; ++b)
            EXPECT_GE(fig.band[b], 5.0) << c.name << " band " << b;
    }
}
