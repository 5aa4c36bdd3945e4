/*
 * Feeds hand-made interleaved blocks of 160 frames to the volume calculator and checks the level
 * it reports for each channel. The volume position decides how many channels are interleaved in
 * the block and which reference the percentages use; the volume type picks RMS or peak, plain or
 * as a percentage. Each test configures a calculator from text, calls calculate() once and then
 * reads volume() per channel.
 */
#include "vexal/mode/VolumeCalculator.h"

#include "ModeTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using vexal::mode::VolumeCalculator;
using namespace modetest;

TEST(VolumeCalculator, ReadsEachTypeAtItsPosition)
{
    // Channel 0: full-scale square wave; channel 1: sine of amplitude 0.5.
    std::vector<float> block(160 * 2);
    // At 1000 Hz and 16 kHz a period is 16 samples, so the block holds ten whole periods. The RMS
    // is then 0.5 / sqrt(2) with no error from a cut period, and a sample falls on the peak.
    const std::vector<float> s = sine(160, 1, 1000.0f, 16000.0f, 0.5f);
    for (int i = 0; i < 160; ++i) {
        block[2 * i] = (i / 8) % 2 ? 1.0f : -1.0f;
        block[2 * i + 1] = s[i];
    }
    struct Case {
        int type;
        float ch0, ch1;
    };
    // Type 0 reports nothing, 1 is RMS and 2 is peak; 3 and 4 are the same two times 100. Gain
    // control is on but does not change the reference at this position.
    const Case cases[] = {
        {0, 0.0f, 0.0f}, {1, 1.0f, 0.5f / std::sqrt(2.0f)}, {2, 1.0f, 0.5f},
        {3, 100.0f, 50.0f / std::sqrt(2.0f)}, {4, 100.0f, 50.0f},
    };
    for (const Case& c : cases) {
        auto p = paramsFrom("nummics = 2\nnumrefs = 1\nnumouts = 2\nvolume_position = 1\nagc_algorithm = 1\n"
                            "volume_type = " + std::to_string(c.type) + "\n");
        VolumeCalculator v(p.get(), 160);
        v.calculate(block.data());
        EXPECT_NEAR(v.volume(0), c.ch0, 1e-4f) << "type " << c.type;
        EXPECT_NEAR(v.volume(1), c.ch1, 1e-4f) << "type " << c.type;
        // A channel beyond the two outputs reads as 0.
        EXPECT_EQ(v.volume(2), 0.0f) << "type " << c.type;
    }
}

TEST(VolumeCalculator, MicrophonePositionSkipsReferences)
{
    auto p = paramsFrom("nummics = 2\nnumrefs = 1\nnumouts = 1\nvolume_type = 2\nvolume_position = 0\n");
    // At position 0 a frame holds two microphones followed by one reference, so the stride is 3.
    std::vector<float> block(160 * 3);
    for (int i = 0; i < 160; ++i) {
        block[3 * i] = 0.25f;
        block[3 * i + 1] = -0.5f;
        block[3 * i + 2] = 0.9f;
    }
    VolumeCalculator v(p.get(), 160);
    v.calculate(block.data());
    EXPECT_EQ(v.volume(0), 0.25f);
    // The peak is taken from the magnitude, so -0.5 reads as 0.5.
    EXPECT_EQ(v.volume(1), 0.5f);
    EXPECT_EQ(v.volume(2), 0.0f);
}

TEST(VolumeCalculator, GainControlPositionUsesTargetLevelAsReference)
{
    struct Case {
        int agc;
        float peak;
        float expected;
    };
    // A level of 3 means 3 dB below full scale: 10^(-0.15) = 0.708 in amplitude.
    const float ref = std::sqrt(std::pow(10.0f, -0.3f));
    // With gain control the target level counts as 100 and louder peaks are held there, so 0.9
    // gives 100 and not 127; 0.354 gives about 50. Without it full scale is the reference and
    // 0.708 gives 70.8.
    const Case cases[] = {
        {1, 0.708f, 100.0f}, {1, 0.9f, 100.0f}, {1, 0.354f, 100.0f * 0.354f / ref}, {0, 0.708f, 70.8f},
    };
    for (const Case& c : cases) {
        auto p = paramsFrom("nummics = 1\nnumrefs = 0\nnumouts = 1\nvolume_type = 4\nvolume_position = 2\n"
                            "agc_level = 3\nagc_algorithm = " + std::to_string(c.agc) + "\n");
        std::vector<float> block(160, 0.0f);
        block[17] = -c.peak;
        VolumeCalculator v(p.get(), 160);
        v.calculate(block.data());
        EXPECT_NEAR(v.volume(0), c.expected, 1e-3f) << "agc " << c.agc << " peak " << c.peak;
    }
}

TEST(VolumeCalculator, MoreOutputsThanInputsAreMeasured)
{
    auto p = paramsFrom("nummics = 1\nnumrefs = 0\nnumouts = 4\nvolume_type = 2\nvolume_position = 1\n");
    std::vector<float> block(160 * 4, 0.0f);
    // Frame 10, channel 3 of 4. Sizing the result by the single microphone would lose this
    // channel.
    block[4 * 10 + 3] = 0.75f;
    VolumeCalculator v(p.get(), 160);
    v.calculate(block.data());
    EXPECT_EQ(v.volume(3), 0.75f);
}

TEST(VolumeCalculator, RefusesUnknownTypeBeforePosition)
{
    struct Case {
        int type, position;
        const char* message;
    };
    // The first case has both settings wrong and must name the type, which fixes the order of the
    // two checks.
    const Case cases[] = {
        {5, 3, "vexal, VolumeCalculator: Unknown volume type: 5"},
        {-1, 0, "vexal, VolumeCalculator: Unknown volume type: -1"},
        {1, 3, "vexal, VolumeCalculator: Unknown volume position: 3"},
        {1, -1, "vexal, VolumeCalculator: Unknown volume position: -1"},
    };
    for (const Case& c : cases) {
        auto p = paramsFrom("volume_type = " + std::to_string(c.type) + "\nvolume_position = " +
                            std::to_string(c.position) + "\n");
        EXPECT_EQ(errorOf([&] { VolumeCalculator v(p.get(), 160); }), c.message);
    }
}
