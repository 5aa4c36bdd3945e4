/*
 * Holds the synthetic recordings to what geometry and arithmetic predict: repeatability by seed,
 * arrival order across the array, agreement between sample rates, and the echo path. Each test
 * fills a setup, builds recordings and examines single channels, either directly or by correlating
 * them in the time domain.
 */
#include "TestRecording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using testsupport::Recording;
using testsupport::RecordingSetup;

namespace {

// Lag (in samples, within +-maxlag) at which b best matches a delayed copy of a.
int bestLag(const std::vector<float>& a, const std::vector<float>& b, int maxlag)
{
    int best = 0;
    double bestValue = -1e300;
    const int n = static_cast<int>(a.size());
    for (int lag = -maxlag; lag <= maxlag; ++lag) {
        double acc = 0.0;
        // Keeping maxlag samples clear at both ends holds i + lag inside b and gives each lag the
        // same number of terms, so the sums compare fairly. b must be at least as long as a.
        for (int i = maxlag; i < n - maxlag; ++i)
            acc += static_cast<double>(a[i]) * b[i + lag];
        if (acc > bestValue) {
            bestValue = acc;
            best = lag;
        }
    }
    return best;
}

std::vector<float> channel(const Recording& rec, int c)
{
    std::vector<float> v(static_cast<size_t>(rec.frames));
    for (int n = 0; n < rec.frames; ++n)
        v[n] = rec.at(n, c);
    return v;
}

TEST(TestRecording, SameSeedSameRecordingOtherSeedAnother)
{
    RecordingSetup setup;
    setup.seconds = 0.2;
    setup.numrefs = 1;
    setup.echoPath = {{0.01, 0.5f}};
    setup.noiseLevel = 0.01f;
    const Recording a = testsupport::makeRecording(setup);
    const Recording b = testsupport::makeRecording(setup);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.nummics, 7);
    EXPECT_EQ(a.frames, 3200);
    setup.seed = 2;
    const Recording c = testsupport::makeRecording(setup);
    EXPECT_NE(a.samples, c.samples);
}

TEST(TestRecording, FarFieldSourceArrivesFirstAtTheMicrophoneFacingIt)
{
    struct Case {
        float azimuth;
        int lagMic3AfterMic0;  // samples at 48 kHz: 8.5 cm / 340 m/s = 12 samples end to end
    };
    // Microphones 0 and 3 sit at +4.25 and -4.25 cm on the x axis, so the lag is 12 *
    // cos(azimuth): 60 degrees gives 6, and 180 degrees reverses the order.
    for (const Case c : {Case{0.0f, 12}, Case{180.0f, -12}, Case{90.0f, 0}, Case{60.0f, 6}}) {
        RecordingSetup setup;
        setup.fs = 48000;
        setup.seconds = 0.1;
        setup.sourceAzimuth = c.azimuth;
        const Recording rec = testsupport::makeRecording(setup);
        EXPECT_EQ(bestLag(channel(rec, 0), channel(rec, 3), 20), c.lagMic3AfterMic0) << c.azimuth;
    }
}

TEST(TestRecording, SourceIsTheSameAtEveryRate)
{
    RecordingSetup setup;
    setup.seconds = 0.1;
    setup.sourceAzimuth = 33.0f;
    const Recording low = testsupport::makeRecording(setup);
    setup.fs = 48000;
    const Recording high = testsupport::makeRecording(setup);
    // Sample n at 16 kHz and sample 3n at 48 kHz fall on the same instant, and the tones drawn
    // from the seed do not depend on the rate.
    for (int m = 0; m < 7; ++m)
        for (int n = 0; n < low.frames; ++n)
            ASSERT_NEAR(low.at(n, m), high.at(3 * n, m), 1e-6f) << m << " " << n;
}

TEST(TestRecording, EchoIsTheReferenceThroughTheFractionalPath)
{
    RecordingSetup setup;
    setup.seconds = 0.5;
    setup.sourceLevel = 0.0f;
    setup.numrefs = 1;
    setup.echoPath = {{100.5 / 16000.0, 0.5f}};
    const Recording rec = testsupport::makeRecording(setup);
    const std::vector<float> ref = channel(rec, 7);
    const std::vector<float> mic = channel(rec, 2);
    // Halfway between 100 and 101: both neighbours match equally well and far
    // better than anything else.
    double c100 = 0.0, c101 = 0.0, c103 = 0.0;
    // Starting at 200 skips the onset, as the longest tap reaches back 116 samples. The filter
    // weighs lags 100 and 101 at about 0.64 and lag 103 at about 0.12, hence the factor of 4.
    for (int n = 200; n < rec.frames; ++n) {
        c100 += static_cast<double>(mic[n]) * ref[n - 100];
        c101 += static_cast<double>(mic[n]) * ref[n - 101];
        c103 += static_cast<double>(mic[n]) * ref[n - 103];
    }
    EXPECT_NEAR(c100 / c101, 1.0, 0.05);
    EXPECT_GT(c100, 4.0 * std::fabs(c103));
    // Every microphone gets the same echo.
    for (int n = 0; n < rec.frames; ++n)
        ASSERT_EQ(rec.at(n, 0), rec.at(n, 6));
}

}  // namespace
