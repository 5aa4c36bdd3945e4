// Echo-canceller members and their adaptive filter core: sizes, gates, the
// pass-through of a silent reference and the refusal of filter lengths.
#include "ConfigTestSupport.h"
#include "TestRecording.h"

#include "vexal/Params.h"
#include "vexal/aec/AuxIVAAECStereo.h"
#include "vexal/aec/CSAECFDGeneral2.h"
#include "vexal/aec/DualAFGeneral.h"
#include "vexal/aec/RETFAEC.h"
#include "vexal/aec/OneLevelAEC.h"
#include "vexal/aec/TwoLevelAEC.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/mode/AECAlgorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using testsupport::errorOf;
using testsupport::paramsFrom;
using vexal::Complex;
using vexal::ComplexMatrix;
using vexal::ComplexVector;
using vexal::aec::CSAECFDGeneral2;

namespace {

void fillNoise(ComplexMatrix* m, testsupport::SeededNoise& rng, float level)
{
    for (int i = 0; i < m->numRows(); ++i)
        for (int k = 0; k < m->numColumns(); ++k)
            m->set(i, k, static_cast<float>(level * rng.gaussian()), static_cast<float>(level * rng.gaussian()));
}

TEST(AdaptiveFilterCore, BandEdgesAndCountersFollowTheBinCount)
{
    struct Case {
        int bins, lobin, hibin, activityreset, convergecount;
    };
    const Case cases[] = {{160, 5, 68, -6, -101}, {320, 11, 137, -3, -51}, {480, 17, 206, -2, -34}, {640, 23, 275, -2, -26}};
    for (const Case& c : cases) {
        CSAECFDGeneral2 core(16000, 1, 0, c.bins);
        EXPECT_EQ(core.lowBin(), c.lobin) << c.bins;
        EXPECT_EQ(core.highBin(), c.hibin) << c.bins;
        EXPECT_EQ(core.activityReset(), c.activityreset) << c.bins;
        EXPECT_EQ(core.convergeCountStart(), c.convergecount) << c.bins;
    }
    EXPECT_EQ(CSAECFDGeneral2(16000, 1, 0, 160).filterLength(), 15);
    EXPECT_EQ(CSAECFDGeneral2(16000, 2, 40, 160).filterLength(), 40);
}

// The gate opens on the 7th block of band power >= 2^-5 (one reference), a
// quiet block restarts the count, and the core counts as converged 101 blocks later.
TEST(AdaptiveFilterCore, ActivityGateOpensAfterARunOfLoudBlocksAndConvergesASecondLater)
{
    CSAECFDGeneral2 core(16000, 1, 0, 160);
    const float settings[13] = {12, 0.15f, 0.1f, 0, 1, 1, 0, 0.5f, 1, 1, 0, 0, 1};
    vexal::aec::applySettings(&core, settings);
    ComplexVector mic(160), nearend(160), echo(160);
    ComplexMatrix loud(1, 160), quiet(1, 160);
    // Band 5 .. 68 holds 64 bins: 64 x 0.001 = 0.064 >= 2^-5 = 0.03125.
    loud.fill(std::sqrt(0.001f), 0.0f);
    quiet.fill(std::sqrt(0.0004f), 0.0f);  // 0.0256, below the threshold
    // Loud, loud, loud, quiet (restarts the count), then loud from block 4 on:
    // six loud blocks 4 .. 9, so the gate opens at block 10.
    int opened = -1, converged = -1;
    for (int b = 0; b < 300 && converged < 0; ++b) {
        core.process(&mic, b == 3 ? &quiet : &loud, &nearend, &echo);
        if (opened < 0 && core.isActive())
            opened = b;
        if (core.isConverged())
            converged = b;
    }
    EXPECT_EQ(opened, 10);
    EXPECT_EQ(converged, 10 + 101);  // the 102nd active block
}

// With references and microphone noise alike random, whatever the filters
// learn, no output bin is louder than the microphone bin.
TEST(AdaptiveFilterCore, NoOutputBinIsLouderThanTheMicrophone)
{
    testsupport::SeededNoise rng(5);
    CSAECFDGeneral2 core(16000, 2, 4, 160);
    ComplexVector mic(160), nearend(160), echo(160);
    ComplexMatrix ref(2, 160), micRow(1, 160);
    for (int b = 0; b < 300; ++b) {
        fillNoise(&ref, rng, 0.3f);
        fillNoise(&micRow, rng, 0.2f);
        micRow.getRow(0, &mic);
        core.process(&mic, &ref, &nearend, &echo);
        for (int k = 0; k < 160; ++k)
            ASSERT_LE(nearend.abs2(k), std::max(1e-7f, mic.abs2(k))) << "block " << b << " bin " << k;
    }
}

// Through the holder, as the modes build them: a silent reference leaves every
// microphone as it came in, late by the member's stated delay.
TEST(EchoCancellers, SilentReferenceLeavesTheMicrophonesUnchangedButForTheDelay)
{
    struct Case {
        int algorithm, nummics, numrefs, delay;
    };
    const Case cases[] = {{201, 2, 1, 0}, {201, 3, 2, 0}, {202, 3, 1, 0}, {202, 2, 2, 0},
                          {101, 2, 1, 0}, {101, 2, 3, 0}, {100, 2, 1, 1}, {100, 3, 2, 1}, {100, 2, 3, 1}};
    for (const Case& c : cases) {
        std::unique_ptr<vexal::Params> p = paramsFrom("nummics = " + std::to_string(c.nummics) + "\nnumrefs = " +
                                                      std::to_string(c.numrefs) + "\naec_algorithm = " +
                                                      std::to_string(c.algorithm) + "\n");
        vexal::mode::AECAlgorithm aec(p.get(), 160);
        ASSERT_EQ(aec.delay(), c.delay) << c.algorithm;
        testsupport::SeededNoise rng(9);
        ComplexMatrix ref(c.numrefs, 160), nearend(c.nummics, 160), echo(c.nummics, 160);
        std::vector<std::unique_ptr<ComplexMatrix>> mics;
        for (int b = 0; b < 40; ++b) {
            mics.emplace_back(new ComplexMatrix(c.nummics, 160));
            fillNoise(mics.back().get(), rng, 0.5f);
            aec.process(mics.back().get(), &ref, &nearend, &echo);
            for (int m = 0; m < c.nummics; ++m)
                for (int k = 0; k < 160; ++k) {
                    const Complex want = b >= c.delay ? mics[b - c.delay]->get(m, k) : Complex{0.0f, 0.0f};
                    ASSERT_EQ(nearend.get(m, k).re, want.re) << c.algorithm << " block " << b << " mic " << m;
                    ASSERT_EQ(nearend.get(m, k).im, want.im) << c.algorithm << " block " << b << " mic " << m;
                }
        }
    }
}

// Filter lengths a configuration can reach that would trip an assertion or
// allocate without end are refused by the member with its own prefix; slow ones
// run.
TEST(EchoCancellers, FilterLengthsOutOfRangeAreRefusedByTheMember)
{
    struct Case {
        int algorithm, refs, power;
        const char* error;
    };
    const Case cases[] = {
        {201, 1, -1, "vexal, DualAFGeneral: Filter length out of range (0 to 100 blocks): -1"},
        {201, 1, 101, "vexal, DualAFGeneral: Filter length out of range (0 to 100 blocks): 101"},
        {202, 1, -3, "vexal, RETFAEC: Filter length out of range (0 to 100 blocks): -3"},
        {100, 1, -1, "vexal, TwoLevelAEC: Filter length out of range (0 to 100 blocks): -1"},
        {100, 1, 1000000, "vexal, TwoLevelAEC: Filter length out of range (0 to 100 blocks): 1000000"},
        {101, 1, 5000, "vexal, OneLevelAEC: Filter length out of range (0 to 100 blocks): 5000"},
        // The one-level canceller's state grows with the square of its stacked length.
        {101, 10, 100,
         "vexal, OneLevelAEC: aec_power too large for 10 references and 1 mics: 100, 1225 MB of state, "
         "at most 1024 MB"},
        {101, 60, 0,
         "vexal, OneLevelAEC: aec_power too large for 60 references and 1 mics: 16, 1129 MB of state, "
         "at most 1024 MB"},
        {101, 1, 100, ""},
        {101, 5, 0, ""},
        // 0 or less is the member's default for the one-level canceller.
        {101, 1, -7, ""},
        {201, 1, 100, ""},
        {100, 1, 0, ""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<vexal::Params> p =
            paramsFrom("nummics = 1\nnumrefs = " + std::to_string(c.refs) + "\naec_algorithm = " +
                       std::to_string(c.algorithm) + "\naec_power = " + std::to_string(c.power) + "\n");
        EXPECT_EQ(errorOf([&] { vexal::mode::AECAlgorithm aec(p.get(), 160); }), c.error)
            << c.algorithm << " " << c.refs << " " << c.power;
    }
    EXPECT_EQ(vexal::aec::OneLevelAEC(1, 1, 160, -7).taps(), 16);
}

// With one microphone the RETF canceller is one core of the dual-filter
// canceller with its level-0 settings.
TEST(EchoCancellers, OneMicrophoneRETFIsADualFilterCoreAtLevelZero)
{
    vexal::aec::RETFAEC retf(1, 1, 160, 0);
    vexal::aec::DualAFGeneral dual(1, 1, 160, 0, 0);
    testsupport::SeededNoise rng(12);
    ComplexMatrix mic(1, 160), ref(1, 160), n1(1, 160), n2(1, 160), e1(1, 160), e2(1, 160);
    for (int b = 0; b < 150; ++b) {
        fillNoise(&ref, rng, 0.4f);
        fillNoise(&mic, rng, 0.3f);
        retf.process(&mic, &ref, &n1, &e1);
        dual.process(&mic, &ref, &n2, &e2);
        for (int k = 0; k < 160; ++k) {
            ASSERT_EQ(n1.get(0, k).re, n2.get(0, k).re) << b;
            ASSERT_EQ(e1.get(0, k).im, e2.get(0, k).im) << b;
        }
    }
}

TEST(EchoCancellers, TwoLevelTransformSizeCoversTwiceTheTaps)
{
    struct Case {
        int aflen, size, taps;
    };
    for (const Case c : {Case{0, 32, 17}, Case{10, 32, 11}, Case{8, 16, 9}, Case{1, 2, 2}, Case{30, 64, 31}}) {
        vexal::aec::TwoLevelAEC aec(1, 1, 160, c.aflen);
        EXPECT_EQ(aec.transformSize(), c.size) << c.aflen;
        EXPECT_EQ(aec.mixerTaps(), c.taps) << c.aflen;
    }
}

// Two equal references: the loaded inverse of the stereo core stays finite,
// so its echo estimate does too.
TEST(EchoCancellers, StereoCoreStaysFiniteOnEqualReferences)
{
    testsupport::SeededNoise rng(2);
    vexal::aec::AuxIVAAECStereo core(2, 64, 0.99f, true);
    ComplexMatrix mic(2, 64), ref(2, 64), nearend(2, 64), echo(2, 64);
    for (int b = 0; b < 100; ++b) {
        fillNoise(&ref, rng, 0.4f);
        for (int k = 0; k < 64; ++k)
            ref.set(1, k, ref.get(0, k));
        fillNoise(&mic, rng, 0.4f);
        core.process(&mic, &ref, &nearend, &echo);
    }
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < 64; ++k) {
            ASSERT_TRUE(std::isfinite(echo.get(m, k).re) && std::isfinite(echo.get(m, k).im)) << m << " " << k;
            ASSERT_TRUE(std::isfinite(core.filter()->get(m, 1, k).re)) << m << " " << k;
        }
}

}  // namespace
