// Residual-echo suppressors and the mask-model stages: the echo gate, the
// magnitude limit, keyword locks, the model-less masks and refused settings.
#include "ConfigTestSupport.h"
#include "TestRecording.h"

#include "vexal/Params.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/mode/NSAlgorithm.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/ns/KWSRESBatch.h"
#include "vexal/ns/MaskPredictor.h"
#include "vexal/ns/NNMaskAECPF.h"
#include "vexal/ns/NNRES.h"
#include "vexal/ns/PMWFAES.h"
#include "vexal/ns/PWFRES.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using testsupport::errorOf;
using testsupport::paramsFrom;
using vexal::ComplexMatrix;
using vexal::ns::NSInterface;

namespace {

constexpr int kBins = 160;

// Real and imaginary parts are drawn separately, so the mean power of a bin is about 2 * level^2:
// 0.18 for level 0.3. Each call moves the generator on, so the order of the calls is part of a
// test's data.
void fillNoise(ComplexMatrix* m, testsupport::SeededNoise& rng, float level)
{
    for (int i = 0; i < m->numRows(); ++i)
        for (int k = 0; k < m->numColumns(); ++k)
            m->set(i, k, static_cast<float>(level * rng.gaussian()), static_cast<float>(level * rng.gaussian()));
}

// A suppressor under test. make returns a new object that the caller owns; the suppressors carry
// state from block to block, so each test builds its own instead of sharing one.
struct Member {
    const char* name;
    std::function<NSInterface*()> make;
};

// Two channels, one reference; the keyword suppressor locked at block 30.
const Member kLimitedMembers[] = {
    {"PWFRES", [] { return new vexal::ns::PWFRES(2, 1, kBins, 0, 0.1f); }},
    {"PWFRES 3 blocks", [] { return new vexal::ns::PWFRES(2, 1, kBins, 3, 0.1f); }},
    {"KWSRESBatch", [] { return new vexal::ns::KWSRESBatch(2, 1, kBins, 0, 0.1f, nullptr); }},
    {"NNRES", [] { return new vexal::ns::NNRES(2, 1, 0, 0.1f, nullptr); }},
};

TEST(ResidualEchoSuppressors, NoOutputBinIsLouderThanItsInput)
{
    for (const Member& member : kLimitedMembers) {
        std::unique_ptr<NSInterface> ns(member.make());
        testsupport::SeededNoise rng(3);
        ComplexMatrix nearend(2, kBins), in(2, kBins), ref(1, kBins), echo(2, kBins);
        for (int b = 0; b < 80; ++b) {
            fillNoise(&nearend, rng, 0.3f);
            // Every seventh block has a weak echo, about 160 x 2e-6 = 3.2e-4 or -35 dB in total.
            // That is still above the -45 dB under which a block would pass unchanged, so the
            // limit is tried on sudden level changes too.
            fillNoise(&echo, rng, b % 7 == 0 ? 0.001f : 0.2f);
            fillNoise(&ref, rng, 0.3f);
            // process() overwrites its first argument, so the input has to be saved before the
            // call to compare against.
            in.copy(&nearend);
            ns->process(&nearend, &ref, &echo);
            // The lock follows the processing of block 30, so blocks 31 to 79 are the ones that
            // run after it.
            if (b == 30)
                ns->lock(0, nullptr);
            // Squared magnitudes are compared bin by bin without any tolerance: even a rounding
            // error above the input fails.
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < kBins; ++k)
                    ASSERT_LE(nearend.abs2(c, k), in.abs2(c, k)) << member.name << " block " << b;
        }
    }
}

// A steady echo makes the 2 x 2 echo covariance singular in single precision
// (its loading is below the rounding of a*d - |c|^2): the inverse overflows, and
// the magnitude limit keeps such a bin's input.
TEST(ResidualEchoSuppressors, SingularEchoCovarianceKeepsTheOutputFinite)
{
    vexal::ns::PWFRES ns(2, 1, kBins, 0, 0.1f);
    testsupport::SeededNoise rng(5);
    ComplexMatrix nearend(2, kBins), in(2, kBins), ref(1, kBins), echo(2, kBins);
    // The same value in both channels makes all four covariance entries equal, 20 x 20 = 400 per
    // block, and the determinant without loading 400 x 400 - 400 x 400 = 0.
    echo.fill(20.0f, 0.0f);
    int kept = 0;
    for (int b = 0; b < 40; ++b) {
        fillNoise(&nearend, rng, 30.0f);
        in.copy(&nearend);
        ns.process(&nearend, &ref, &echo);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < kBins; ++k) {
                ASSERT_TRUE(std::isfinite(nearend.get(c, k).re) && std::isfinite(nearend.get(c, k).im))
                    << "block " << b << " channel " << c << " bin " << k;
                // Counts the bins whose two parts both come out exactly as they went in.
                kept += nearend.get(c, k).re == in.get(c, k).re && nearend.get(c, k).im == in.get(c, k).im;
            }
    }
    // Shows that the fallback was really reached. Without this the finite check could pass on a
    // run in which no inverse ever overflowed.
    EXPECT_GT(kept, 0);
}

// The first channel's echo decides: below -45 dB the block passes unchanged,
// even when the other channel carries echo.
TEST(ResidualEchoSuppressors, QuietFirstChannelEchoPassesTheBlock)
{
    for (const Member& member : kLimitedMembers) {
        std::unique_ptr<NSInterface> ns(member.make());
        testsupport::SeededNoise rng(4);
        ComplexMatrix nearend(2, kBins), in(2, kBins), ref(1, kBins), echo(2, kBins);
        for (int b = 0; b < 40; ++b) {
            fillNoise(&nearend, rng, 0.3f);
            fillNoise(&echo, rng, 0.2f);
            // Overwrites channel 0 only; channel 1 keeps its noise at level 0.2, about 160 x 0.08
            // = 12.8 or +11 dB, which would be well above the gate if it were the one measured.
            for (int k = 0; k < kBins; ++k)
                echo.set(0, k, 1e-4f, 0.0f);  // 160 x 1e-8: -58 dB
            in.copy(&nearend);
            ns->process(&nearend, &ref, &echo);
            // Blocks after 20 repeat the check with a lock requested on output 1, since a lock
            // must not get past the gate.
            if (b == 20)
                ns->lock(1, nullptr);
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < kBins; ++k)
                    ASSERT_EQ(nearend.get(c, k).re, in.get(c, k).re) << member.name << " block " << b;
        }
    }
}

// With a mask of 0 everywhere the mask-model stages output silence (the
// post-filter always, the suppressor while echo is present), whatever the input.
TEST(ResidualEchoSuppressors, ModelLessMaskStagesOutputSilence)
{
    vexal::ns::MaskPredictor predictor("/no/such/folder", 1, 1, "default", 50);
    // Only the first element becomes 1, the rest are 0. The input is therefore not all zero, and a
    // mask of 0 cannot be put down to empty features.
    float features[480] = {1.0f};
    for (int i = 0; i < 5; ++i)
        predictor.feed(features);
    // The dimension must be 160 even without a model, and it is checked first because the loop
    // below reads that many mask values.
    ASSERT_EQ(predictor.outputDimension(), 160);
    for (int k = 0; k < 160; ++k)
        ASSERT_EQ(predictor.maskAt(k), 0.0f);

    // The two stages get no model in different ways, one by a null folder and the other by a
    // folder that does not exist; both must end in the same silence.
    vexal::ns::NNMaskAECPF postFilter(2, 1, nullptr);
    vexal::ns::NNRES suppressor(2, 1, 0, 0.1f, "/no/such/folder");
    testsupport::SeededNoise rng(5);
    ComplexMatrix nearend(2, kBins), ref(1, kBins), echo(2, kBins);
    for (int b = 0; b < 10; ++b) {
        // Noise is drawn afresh for each stage, because the first one has already silenced nearend
        // and the second would otherwise be tested on zeros. The casts give the list a single
        // element type.
        for (NSInterface* ns : {static_cast<NSInterface*>(&postFilter), static_cast<NSInterface*>(&suppressor)}) {
            fillNoise(&nearend, rng, 0.3f);
            fillNoise(&ref, rng, 0.3f);
            fillNoise(&echo, rng, 0.2f);
            ns->process(&nearend, &ref, &echo);
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < kBins; ++k)
                    ASSERT_EQ(nearend.abs2(c, k), 0.0f) << b;
        }
    }
}

// Keyword lengths beyond 75 blocks fold what 75 folds; a negative length is
// no keyword (0 blocks) and reads nothing outside the history.
TEST(ResidualEchoSuppressors, KeywordLocksFoldTheSameBlocksForEqualLengths)
{
    // Every run starts from a new suppressor and the same seed, so runs differ in the keyword
    // length alone and exact comparison of the results is meaningful. The lock comes after 251
    // blocks, more than the longest keyword needs, and 9 more blocks follow before one bin of the
    // last output is returned as a probe.
    auto runWith = [](const float* kwlen) {
        vexal::ns::KWSRESBatch ns(1, 1, 16, 0, 0.1f, nullptr);
        testsupport::SeededNoise rng(6);
        ComplexMatrix nearend(1, 16), ref(1, 16), echo(1, 16);
        for (int b = 0; b < 260; ++b) {
            fillNoise(&nearend, rng, 0.3f);
            fillNoise(&echo, rng, 0.3f);
            ns.process(&nearend, &ref, &echo);
            if (b == 250)
                ns.lock(0, kwlen);
        }
        return nearend.get(0, 5);
    };
    const float k100 = 100.0f, k75 = 75.0f, k10 = 10.0f, kNegative = -40.0f, kZero = 0.0f;
    EXPECT_EQ(runWith(&k100).re, runWith(&k75).re);
    EXPECT_EQ(runWith(nullptr).re, runWith(&k75).re);
    // Guards the equalities around it: if the length had no effect at all, they would hold without
    // proving anything.
    EXPECT_NE(runWith(&k10).re, runWith(&k75).re);
    EXPECT_EQ(runWith(&kNegative).re, runWith(&kZero).re);
}

// A stretch of detector probability >= 0.5 lasting 10 blocks locks, in the
// block where it drops, exactly as a lock with a keyword of 10 blocks there.
TEST(ResidualEchoSuppressors, DetectorStretchLocksWithItsLength)
{
    std::unique_ptr<vexal::Params> p =
        paramsFrom("nummics = 1\nnumrefs = 1\nnumouts = 1\nnumpilots = 1\nvad_algorithm = 3\n");
    vexal::Vector pilots(1);
    // The detector is given the address of pilots, which is why the test can steer it by changing
    // that vector before each vad.process(). pilots is declared first so that it outlives the
    // detector, and the detector outlives driven.
    vexal::mode::VADAlgorithm vad(p.get(), 16, &pilots);
    vexal::ns::KWSRESBatch driven(1, 1, 16, 0, 0.1f, &vad);
    vexal::ns::KWSRESBatch manual(1, 1, 16, 0, 0.1f, nullptr);
    vexal::ns::KWSRESBatch never(1, 1, 16, 0, 0.1f, nullptr);
    testsupport::SeededNoise rng(8);
    ComplexMatrix a(1, 16), b(1, 16), c(1, 16), ref(1, 16), echo(1, 16);
    int differing = 0;
    const float ten = 10.0f;
    for (int block = 0; block < 260; ++block) {
        fillNoise(&a, rng, 0.3f);
        fillNoise(&echo, rng, 0.3f);
        // All three suppressors need the same input, and each overwrites its own, so the copies
        // are made before the first process() call.
        b.copy(&a);
        c.copy(&a);
        // High in blocks 230 to 239, which is 10 blocks; block 240 is the one where the
        // probability drops.
        pilots.set(0, block >= 230 && block < 240 ? 1.0f : 0.0f);
        vad.process(&a);
        driven.process(&a, &ref, &echo);
        manual.process(&b, &ref, &echo);
        never.process(&c, &ref, &echo);
        differing += a.get(0, 3).re != c.get(0, 3).re;
        // Called after manual.process(), so the output of block 240 is already made and the lock
        // shows from block 241 on.
        if (block == 240)
            manual.lock(0, &ten);
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(a.get(0, k).re, b.get(0, k).re) << "block " << block;
    }
    // Locked, the output is no longer what the unlocked suppressor passes.
    EXPECT_GT(differing, 10);
}

// A loud near end with a silent echo estimate drives W's trace past the
// bound again and again; the output must stay below its input.
TEST(ResidualEchoSuppressors, PMWFStaysBoundedOnALoudNearEndWithSilentEcho)
{
    vexal::ns::PMWFAES ns(2, 1, 16, 0, 0.1f);
    testsupport::SeededNoise rng(4);
    ComplexMatrix x(2, 16), in(2, 16), prev(2, 16), echo(2, 16);
    double pin = 0.0, pout = 0.0;
    for (int b = 0; b < 3000; ++b) {
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 16; ++k) {
                const vexal::Complex p = prev.get(i, k);
                prev.set(i, k, 0.9f * p.re + 9.0f * static_cast<float>(rng.gaussian()),
                         0.9f * p.im + 9.0f * static_cast<float>(rng.gaussian()));
                echo.set(i, k, 0.001f * static_cast<float>(rng.gaussian()), 0.0f);
            }
        x.copy(&prev);
        in.copy(&x);
        ns.process(&x, nullptr, &echo);
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 16; ++k) {
                ASSERT_TRUE(std::isfinite(x.get(i, k).re)) << b;
                if (b >= 100) {
                    pin += in.abs2(i, k);
                    pout += x.abs2(i, k);
                }
            }
    }
    EXPECT_LT(10.0 * std::log10(pout / pin), 0.0);
}

TEST(ResidualEchoSuppressors, SettingsTheMembersCannotTakeAreRefused)
{
    struct Case {
        const char* config;
        int numchs;
        int bins;
        const char* error;
    };
    const Case cases[] = {
        {"ns_algorithm = 100\n", 1, 320, "vexal, NSAlgorithm: Mask-model stages require 160 bins: 320"},
        {"ns_algorithm = 101\n", 1, 480, "vexal, NSAlgorithm: Mask-model stages require 160 bins: 480"},
        {"ns_algorithm = 101\n", 1, 160, ""},
        {"ns_algorithm = 3\nns_power = 201\n", 1, 160,
         "vexal, KWSRESBatch: Filter length out of range (0 to 200 blocks): 201"},
        {"ns_algorithm = 3\nns_power = -2\n", 1, 160,
         "vexal, KWSRESBatch: Filter length out of range (0 to 200 blocks): -2"},
        {"ns_algorithm = 1\nns_power = -1\n", 1, 160, "vexal, PWFRES: Filter length out of range (0 to 100 blocks): -1"},
        {"ns_algorithm = 1\nns_level = -0.5\n", 1, 160, "vexal, PWFRES: Negative Wiener parameter: -0.500000"},
        {"ns_algorithm = 2\nns_power = 65\n", 2, 160, "vexal, PMWFAES: Filter length out of range (0 to 64 blocks): 65"},
        {"ns_algorithm = 2\nns_power = -3\n", 2, 160, ""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<vexal::Params> p = paramsFrom(std::string("nummics = 2\nnumrefs = 1\nnumouts = 1\n") + c.config);
        vexal::mode::VADAlgorithm vad(p.get(), c.bins, nullptr);
        EXPECT_EQ(errorOf([&] { vexal::mode::NSAlgorithm ns(p.get(), c.numchs, c.bins, 0, 0, &vad); }), c.error)
            << c.config;
    }
}

}  // namespace
