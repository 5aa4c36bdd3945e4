/*
 * Drives the fixed-point noise suppressor through its C calls and the late-reverberation stage
 * directly, and reads their state fields to check what a call changed. A suppressor is created,
 * initialised and given its policy, in that order, before frames go in. State carries over from
 * block to block, so tests that compare two runs give each its own fresh instance. The stage tests
 * zero a LateReverbState themselves and pair its Init with Free.
 */
#include "TestRecording.h"

#include "vexal/agc/FixedNs.h"
#include "vexal/agc/LateReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace vexal::agc;

namespace {

// Owns one initialised suppressor until the end of its scope. The policy is set after Init because
// Init puts it back to 0. A copy would free the same instance twice, so hand p around instead.
// EXPECT is used since gtest's ASSERT macros cannot stand in a constructor.
struct Ns {
    FixedNsInstance* p = nullptr;
    explicit Ns(uint32_t fs = 16000, int policy = 1)
    {
        EXPECT_EQ(FixedNs_Create(&p), 0);
        EXPECT_EQ(FixedNs_Init(p, fs), 0);
        EXPECT_EQ(FixedNs_SetPolicy(p, policy), 0);
    }
    ~Ns() { FixedNs_Free(p); }
};

// Runs a whole signal through the suppressor frame by frame (low band only).
std::vector<int16_t> runLow(FixedNsInstance* ns, const std::vector<int16_t>& in)
{
    const int block = ns->blockLen;
    // Samples after the last whole block are not processed and stay 0 in the result.
    std::vector<int16_t> out(in.size());
    for (size_t f = 0; f + block <= in.size(); f += block)
        EXPECT_EQ(FixedNs_Process(ns, &in[f], nullptr, &out[f], nullptr), 0);
    return out;
}

TEST(FixedNsTables, WindowsAndCompensationTables)
{
    // 16384 stands for one. The slopes follow a quarter sine over 48 and 96 samples: 16384 *
    // sin(pi / 96) is 536 and 16384 * sin(pi / 192) is 268.
    const int16_t* w128 = FixedNs_Window(128);
    const int16_t* w256 = FixedNs_Window(256);
    EXPECT_EQ(w128[0], 0);
    EXPECT_EQ(w128[1], 536);
    EXPECT_EQ(w256[1], 268);
    for (int k = 48; k <= 80; ++k)
        EXPECT_EQ(w128[k], 16384) << k;
    for (int k = 96; k <= 160; ++k)
        EXPECT_EQ(w256[k], 16384) << k;
    // The falling slope mirrors the rising one about sample 128, so entry 161 equals entry 95.
    for (int k = 1; k < 96; ++k)
        EXPECT_EQ(w256[160 + k], w256[96 - k]) << k;

    const int16_t* boost = FixedNs_BoostTable();
    EXPECT_EQ(boost[65 - 65], 8233);
    EXPECT_EQ(boost[145 - 65], 10882);
    EXPECT_EQ(boost[256 - 65], 8192);
    const struct {
        int policy;
        int16_t first, last;
    } pause[] = {{1, 7577, 8182}, {2, 7270, 8182}, {3, 7184, 8182}};
    for (const auto& p : pause) {
        EXPECT_EQ(FixedNs_PauseTable(p.policy)[0], p.first);
        EXPECT_EQ(FixedNs_PauseTable(p.policy)[63], p.last);
    }
}

TEST(FixedNsLifecycle, CreateInitFreeAndRefusedCalls)
{
    FixedNsInstance* ns = nullptr;
    ASSERT_EQ(FixedNs_Create(&ns), 0);
    ASSERT_NE(ns, nullptr);
    EXPECT_EQ(ns->initialized, 0);
    EXPECT_EQ(ns->dereverb.gain, nullptr);
    int16_t frame[160] = {};
    EXPECT_EQ(FixedNs_Process(ns, frame, nullptr, frame, nullptr), -1);
    EXPECT_EQ(FixedNs_Free(ns), 0);  // before init
    EXPECT_EQ(FixedNs_Free(nullptr), 0);

    EXPECT_EQ(FixedNs_Init(nullptr, 16000), -1);
    EXPECT_EQ(FixedNs_SetPolicy(nullptr, 1), -1);
    EXPECT_EQ(FixedNs_SetDereverb(nullptr, 1), -1);
    EXPECT_EQ(FixedNs_Process(nullptr, frame, nullptr, frame, nullptr), -1);

    Ns a;
    EXPECT_EQ(FixedNs_Init(a.p, 44100), -1);
    // Repeated init releases the earlier late-reverberation buffers (the leak checker watches).
    for (uint32_t fs : {8000u, 16000u, 32000u, 48000u}) {
        EXPECT_EQ(FixedNs_Init(a.p, fs), 0);
        EXPECT_EQ(a.p->initialized, 1);
        EXPECT_EQ(a.p->blockLen, fs == 8000 ? 80 : 160);
        EXPECT_EQ(a.p->binCount, fs == 8000 ? 65 : 129);
    }
    EXPECT_EQ(a.p->policy, 0);
    EXPECT_EQ(FixedNs_SetPolicy(a.p, 2), 0);
    // A refused policy must leave both the number and the gain floor of policy 2 in place.
    for (int bad : {4, -1}) {
        EXPECT_EQ(FixedNs_SetPolicy(a.p, bad), -1);
        EXPECT_EQ(a.p->policy, 2);
        EXPECT_EQ(a.p->gainFloor, 2048);
    }
    EXPECT_EQ(FixedNs_SetDereverb(a.p, 2), -1);
    EXPECT_EQ(a.p->dereverbOn, 0);
}

TEST(FixedNsFrames, SilenceStaysSilentAndCountsNoFrame)
{
    Ns ns;
    std::vector<int16_t> zeros(1600, 0);
    const std::vector<int16_t> out = runLow(ns.p, zeros);
    EXPECT_EQ(out, zeros);
    // Ten blocks went through, yet the index is still -1: all-zero blocks are not counted.
    EXPECT_EQ(ns.p->frameIndex, -1);
}

TEST(FixedNsFrames, ImpulseComesOutNinetySixSamplesLater)
{
    for (uint32_t fs : {8000u, 16000u}) {
        Ns ns(fs, 0);
        std::vector<int16_t> in(fs / 10, 0);
        in[500] = 20000;
        const std::vector<int16_t> out = runLow(ns.p, in);
        size_t peak = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::abs(out[i]) > std::abs(out[peak]))
                peak = i;
        // The delay is the window length less the block length: 128 - 80 = 48 samples at 8 kHz and
        // 256 - 160 = 96 at 16 kHz, which is 6 ms in both cases.
        EXPECT_EQ(peak, 500u + (fs == 8000 ? 48u : 96u)) << fs;
        EXPECT_GT(out[peak], 0);
    }
}

TEST(FixedNsFrames, InPlaceEqualsSeparateArrays)
{
    testsupport::SeededNoise rng(4);
    std::vector<int16_t> in(16000);
    for (int16_t& v : in)
        v = static_cast<int16_t>(rng.gaussian() * 3000);
    // With a shared instance the second run would start from the state the first one left, and the
    // outputs could differ for that reason alone.
    Ns a, b;
    const std::vector<int16_t> separate = runLow(a.p, in);
    std::vector<int16_t> same = in;
    for (size_t f = 0; f + 160 <= same.size(); f += 160)
        ASSERT_EQ(FixedNs_Process(b.p, &same[f], nullptr, &same[f], nullptr), 0);
    EXPECT_EQ(same, separate);
}

TEST(FixedNsFrames, UpperBandsNeedTheirArraysAndAreDelayedLikeTheLowBand)
{
    Ns ns(32000);
    int16_t low[160] = {}, high[160] = {}, outLow[160], outHigh[160];
    // The pattern shows whether a refused call wrote to the output: it must still read 0x5555
    // afterwards.
    std::memset(outLow, 0x55, sizeof(outLow));
    EXPECT_EQ(FixedNs_Process(ns.p, low, nullptr, outLow, outHigh), -1);
    EXPECT_EQ(outLow[0], 0x5555);
    EXPECT_EQ(FixedNs_Process(ns.p, low, high, outLow, nullptr), -1);

    // With a silent low band the upper band passes unscaled, 96 samples late.
    for (uint32_t fs : {32000u, 48000u}) {
        Ns wide(fs);
        // At 48 kHz two upper bands share one array, interleaved sample by sample, so band b at
        // time t sits at lines * t + b. The first band's pulse goes in at 2 * 30 = 60 and is
        // expected at 2 * 126 = 252; the second's, at time 40, moves from 81 to 273.
        const int lines = fs == 48000 ? 2 : 1;
        std::vector<int16_t> in(static_cast<size_t>(lines) * 160 * 4, 0), out(in.size());
        in[static_cast<size_t>(lines) * 30] = 1234;
        if (lines == 2)
            in[2 * 40 + 1] = -999;
        for (int f = 0; f < 4; ++f)
            ASSERT_EQ(FixedNs_Process(wide.p, low, &in[static_cast<size_t>(f * lines * 160)], outLow,
                                      &out[static_cast<size_t>(f * lines * 160)]),
                      0);
        EXPECT_EQ(out[static_cast<size_t>(lines) * (30 + 96)], 1234) << fs;
        if (lines == 2)
            EXPECT_EQ(out[2 * (40 + 96) + 1], -999);
    }
}

TEST(FixedNsFrames, DereverbSwitchChangesOutputOnlyWhenOn)
{
    testsupport::SeededNoise rng(8);
    std::vector<int16_t> in(16000);
    // The slow sine swings the noise level between 0 and twice its base, so the signal has decays
    // for the reverberation stage to act on.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>(rng.gaussian() * 2000 * (1.0 + std::sin(i * 0.002)));
    Ns off, on;
    const std::vector<int16_t> a = runLow(off.p, in);
    // Switched on for the second half only.
    std::vector<int16_t> b(in.size());
    for (size_t f = 0; f + 160 <= in.size(); f += 160) {
        // 8000 is a multiple of 160, so the switch falls exactly on a block start, after 50
        // blocks.
        if (f == 8000)
            ASSERT_EQ(FixedNs_SetDereverb(on.p, 1), 0);
        ASSERT_EQ(FixedNs_Process(on.p, &in[f], nullptr, &b[f], nullptr), 0);
    }
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 8000, b.begin()));
    // Of the 100 blocks, only the 50 with the switch on are counted.
    EXPECT_EQ(on.p->dereverb.frameCount, 50);
    double ea = 0, eb = 0;
    for (size_t i = 9000; i < in.size(); ++i) {
        ea += static_cast<double>(a[i]) * a[i];
        eb += static_cast<double>(b[i]) * b[i];
    }
    EXPECT_LT(eb, ea);
}

// Loud, silent and impulsive inputs at every rate, policy and switch: the
// arithmetic stays defined (the sanitizer ends the run otherwise) and the
// output stays bounded.
TEST(FixedNsFrames, ExtremeInputsAtEveryRateAndPolicy)
{
    testsupport::SeededNoise rng(12);
    const int frames = 260;  // past the start-up and into energy compensation
    std::vector<std::vector<int16_t>> signals;
    std::vector<int16_t> square(160 * frames), clicks(160 * frames, 0), white(160 * frames), silence(160 * frames, 0);
    for (size_t i = 0; i < square.size(); ++i) {
        square[i] = (i / 20) % 2 ? 32767 : -32768;
        white[i] = static_cast<int16_t>(static_cast<int32_t>(rng.next() & 0xFFFF) - 32768);
        // 997 leaves 37 over when divided by 80 or by 160, so the clicks land at changing places
        // within the block.
        if (i % 997 == 0)
            clicks[i] = (i / 997) % 2 ? 32767 : -32768;
    }
    signals = {silence, square, clicks, white};
    for (uint32_t fs : {8000u, 16000u, 32000u, 48000u})
        for (int policy = 0; policy < 4; ++policy)
            for (int dr : {0, 1})
                for (const auto& s : signals) {
                    Ns ns(fs, policy);
                    ASSERT_EQ(FixedNs_SetDereverb(ns.p, dr), 0);
                    const int block = ns.p->blockLen;
                    // Room for two upper bands of 160 samples. The array is passed at every rate,
                    // so 8 and 16 kHz must accept it as well.
                    std::vector<int16_t> high(320), outLow(160), outHigh(320);
                    for (size_t f = 0; f + block <= s.size(); f += block) {
                        std::memcpy(high.data(), &s[f], sizeof(int16_t) * block);
                        std::memcpy(high.data() + block, &s[f], sizeof(int16_t) * block);
                        ASSERT_EQ(FixedNs_Process(ns.p, &s[f], high.data(), outLow.data(), outHigh.data()), 0);
                    }
                }
}

TEST(LateReverbStage, DecayFactorsAtBothRates)
{
    for (int fs : {8000, 16000}) {
        LateReverbState s;
        std::memset(&s, 0, sizeof(s));
        // Success is 1 here, unlike FixedNs_Init, which returns 0.
        ASSERT_EQ(LateReverb_Init(&s, fs == 8000 ? 65 : 129, fs), 1);
        EXPECT_EQ(s.frameDecay, fs == 8000 ? 59720 : 60004);
        // Both factors agree with the decay in steps of 1/64, rounded down: 60004 / 65536 * 64 is
        // 58.6, and the fourth power of that ratio gives 44.98, or 44.1 for 59720.
        EXPECT_EQ(LateReverb_FrameFactor(&s), 58);
        EXPECT_EQ(LateReverb_FourFrameFactor(&s), 44);
        EXPECT_EQ(s.previousGain[0], 32767);
        EXPECT_EQ(s.phase, 2);
        LateReverb_Free(&s);
        LateReverb_Free(&s);
    }
}

TEST(LateReverbStage, FirstFrameFloorAndSmoothing)
{
    LateReverbState s;
    std::memset(&s, 0, sizeof(s));
    ASSERT_EQ(LateReverb_Init(&s, 129, 16000), 1);
    std::vector<uint16_t> m(129, 1000);
    LateReverb_Process(m.data(), &s, 0);
    // First frame: late = current, so the floor, smoothed with the initial 32767.
    const int raw = (16384 * 32767 + 16383 * 3277) >> 15;
    // raw is 18021, about half of 32767 plus half of the floor 3277. The gain must hit it exactly,
    // while the smoothing across bins may be a few units off.
    for (int i = 0; i < 129; ++i) {
        EXPECT_EQ(s.gain[i], raw);
        EXPECT_NEAR(s.smoothedGain[i], raw, 4) << i;
    }
    // A louder frame than five frames back passes nearly unattenuated in time.
    for (int f = 0; f < 10; ++f)
        LateReverb_Process(m.data(), &s, 0);
    std::vector<uint16_t> loud(129, 30000);
    LateReverb_Process(loud.data(), &s, 0);
    EXPECT_GT(s.gain[64], s.previousGain[64] / 2);
    LateReverb_Free(&s);
}

TEST(LateReverbStage, SmoothingKeepsAConstantAndRenormalisesTheEnds)
{
    LateReverbState s;
    std::memset(&s, 0, sizeof(s));
    ASSERT_EQ(LateReverb_Init(&s, 129, 16000), 1);
    std::vector<int16_t> in(129, 20000), out(129);
    LateReverb_SmoothBins(in.data(), out.data(), s.kernel, 129, 9);
    for (int i = 0; i < 129; ++i)
        EXPECT_NEAR(out[i], 20000, 5) << i;
    // A step: the middle bins follow the kernel, the ends keep their level
    // (each truncated product costs up to one unit, scaled up by the renormalisation).
    for (int i = 0; i < 129; ++i)
        in[i] = i < 64 ? 3277 : 32767;
    // Nine kernel taps reach four bins to each side, so bins 60 to 67 see both levels and the ends
    // see just one. Bin 0 lacks its lower neighbours; without the renormalisation it would come
    // out below 3277.
    LateReverb_SmoothBins(in.data(), out.data(), s.kernel, 129, 9);
    EXPECT_NEAR(out[0], 3277, 10);
    EXPECT_NEAR(out[128], 32767, 10);
    EXPECT_GT(out[64], out[63]);
    LateReverb_Free(&s);
}

}  // namespace
