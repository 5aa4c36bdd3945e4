/*
 * Measures the high-pass filter against the closed-form Butterworth response and checks its
 * start-up, its state between calls and its range of settings. Samples are interleaved floats, and
 * a filter may write over its own input. Each filter carries state from call to call, so a test
 * that needs a fresh start constructs a new one.
 */
#include "vexal/mode/HPF.h"

#include "ModeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vexal::mode::HPF;
using namespace modetest;

namespace {

// Cutoff in Hz, indexed by the power setting. Setting 0 switches the filter off, so the response
// test starts at 1.
const double kCutoffs[11] = {0, 50, 75, 100, 125, 150, 175, 200, 225, 250, 275};

// Magnitude of a pre-warped third-order Butterworth high-pass at 16 kHz, in dB.
double butterworthDb(double cutoff, double f)
{
    // At the cutoff r is 1 and the result is -3.01 dB. The exponent 6 is twice the order.
    const double r = std::tan(M_PI * cutoff / 16000.0) / std::tan(M_PI * f / 16000.0);
    return -10.0 * std::log10(1.0 + std::pow(r, 6.0));
}

}  // namespace

TEST(HPF, ResponseFollowsButterworthAtEveryPower)
{
    const float freqs[] = {30.0f, 50.0f, 100.0f, 125.0f, 250.0f, 1000.0f, 4000.0f, 7000.0f};
    for (int power = 1; power <= 10; ++power) {
        for (float f : freqs) {
            const int frames = 48000;
            std::vector<float> x = sine(frames, 1, f, 16000.0f, 0.5f);
            HPF hpf(1, power);
            hpf.process(x.data(), x.data(), frames);
            // Only the last of three seconds is measured, after the transient. Whole-number
            // frequencies complete full cycles in it.
            const double db = 20.0 * std::log10(rms(x, 1, 0, 32000, frames) / (0.5 / std::sqrt(2.0)));
            EXPECT_NEAR(db, butterworthDb(kCutoffs[power], f), 0.05) << "power " << power << ", " << f << " Hz";
        }
    }
}

TEST(HPF, ZeroPowerPassesAndFirstSampleIsB0TimesInput)
{
    std::vector<float> x = sine(160, 2, 60.0f, 16000.0f, 0.9f, 0.3f);
    std::vector<float> y(x.size());
    HPF off(2, 0);
    off.process(x.data(), y.data(), 160);
    EXPECT_EQ(y, x);

    HPF on(2, 4);
    on.process(x.data(), y.data(), 160);
    // With empty state only b0 acts. For 125 Hz, K = tan(pi * 125 / 16000) = 0.02455 and 1 / ((1 +
    // K)(1 + K + K * K)) = 0.9521.
    EXPECT_FLOAT_EQ(y[0], 0.952093244f * x[0]);
    EXPECT_FLOAT_EQ(y[1], 0.952093244f * x[1]);
}

TEST(HPF, ConstantInputDecaysAndChannelsStayApart)
{
    const int frames = 16000;
    std::vector<float> x(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        x[2 * i] = 1.0f;
        x[2 * i + 1] = 0.0f;
    }
    HPF hpf(2, 4);
    // In place, in blocks of 160: the state carries over between calls.
    for (int start = 0; start < frames; start += 160)
        hpf.process(x.data() + 2 * start, x.data() + 2 * start, 160);
    EXPECT_LT(std::fabs(x[2 * (frames - 1)]), 1e-4f);
    // Exact zero is demanded, since any leak between channels would show.
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(x[2 * i + 1], 0.0f) << "silent channel picked up signal at frame " << i;
}

TEST(HPF, RefusesPowersOutsideTheTable)
{
    for (int power : {11, -1, 100})
        EXPECT_EQ(errorOf([power] { HPF h(1, power); }),
                  "vexal, HPF: Unsupported hpf_power: " + std::to_string(power) + "\n");
}
