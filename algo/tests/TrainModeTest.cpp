/*
 * Runs the training mode beside a separately built chain of decimator, high-pass filter and filter
 * bank, and compares its features with values computed from that chain's spectra. Features 0 to 3
 * are powers or their logarithms, one value per bin and channel; feature 5 writes complex rows and
 * feature 4 a time signal. The processing stages carry state from block to block, so both sides
 * must be fed the same blocks in the same order. Configurations are built as text, and the number
 * of outputs has to agree with the chosen feature.
 */
#include "vexal/mode/TrainMode.h"

#include "ModeTestSupport.h"
#include "vexal/Params.h"
#include "vexal/Vexal.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/mode/Decimator.h"
#include "vexal/mode/HPF.h"
#include "vexal/transform/PPFBankAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace modetest;
using vexal::ComplexMatrix;
using vexal::mode::TrainMode;

namespace {

const std::string kTrain = "mode = 6\nhpf_power = 2\ninit_time = 0\naec_algorithm = 0\nagc_algorithm = 0\n";

std::string channels(int mics, int refs, int outs)
{
    return "nummics = " + std::to_string(mics) + "\nnumrefs = " + std::to_string(refs) +
           "\nnumouts = " + std::to_string(outs) + "\n";
}

std::vector<float> noise(size_t n, unsigned seed, float level = 0.1f)
{
    std::mt19937 gen(seed);
    std::normal_distribution<float> d(0.0f, level);
    std::vector<float> x(n);
    for (float& v : x)
        v = d(gen);
    return x;
}

}  // namespace

TEST(TrainMode, SpectrumFeaturesFollowTheirFormulas)
{
    struct Case {
        int feature;
        double scale;  // applied to the power
        bool log;
    };
    // The scale multiplies the power before 1 is added and the logarithm taken. A power of 0.0001
    // gives 0.0001 for feature 2, but log(3.2768 + 1), about 1.45, for feature 3.
    const Case cases[] = {{0, 32768.0 * 32768.0, false}, {1, 32768.0 * 32768.0, true}, {2, 1.0, false},
                          {3, 32768.0, true}};
    for (const Case& c : cases) {
        for (int mics : {1, 3}) {
            for (int refs : {0, 1}) {
                const int numchs = mics + refs;
                auto p = paramsFrom(kTrain + channels(mics, refs, numchs) +
                                    "train_feature = " + std::to_string(c.feature) + "\n");
                TrainMode mode(p.get(), nullptr);
                ASSERT_EQ(mode.numOuts(), numchs);
                ASSERT_EQ(mode.outputBlockSize(), 160);
                EXPECT_EQ(mode.delay(), 0);
                // The same front end and analysis, run beside the mode.
                vexal::mode::Decimator dec(numchs, 16000);
                // The power of 2 must equal hpf_power in kTrain, or the two chains would filter
                // differently.
                vexal::mode::HPF hpf(numchs, 2);
                vexal::transform::PPFBankAnalyzer ana(numchs, 160);
                ComplexMatrix spectra(numchs, ana.numBins());
                // Several blocks are needed to show that state carried over from earlier input
                // matches too; the first block alone would only test a fresh start.
                for (int b = 0; b < 5; ++b) {
                    std::vector<float> block = noise(160u * numchs, 100 + b);
                    // The copy has to be taken before process(), which overwrites block with its
                    // output.
                    std::vector<float> ref = block;
                    std::vector<float> out(160u * numchs);
                    mode.process(block.data(), out.data());
                    dec.process(ref.data(), ref.data(), 160);
                    hpf.process(ref.data(), ref.data(), 160);
                    ana.analyze(ref.data(), &spectra);
                    for (int bin = 0; bin < 160; ++bin) {
                        for (int r = 0; r < numchs; ++r) {
                            const vexal::Complex x = spectra.get(r, bin);
                            const double pw = c.scale * (static_cast<double>(x.re) * x.re +
                                                         static_cast<double>(x.im) * x.im);
                            const double want = c.log ? std::log(pw + 1.0) : pw;
                            // Bins take the place of frames, with the channels interleaved inside
                            // each: with four channels, bin 3 of channel 1 is at index 13.
                            const double got = out[static_cast<size_t>(bin) * numchs + r];
                            // The relative part allows for float rounding, and the small absolute
                            // part keeps the bound usable when the expected value is close to
                            // zero.
                            EXPECT_NEAR(got, want, 1e-6 * std::fabs(want) + 1e-12)
                                << "feature " << c.feature << " ch " << r << " bin " << bin;
                            // The output stays at the start of the block, as in every mode.
                            ASSERT_EQ(block[static_cast<size_t>(bin) * numchs + r], got);
                        }
                    }
                }
            }
        }
    }
}

TEST(TrainMode, SilenceGivesZeroForEverySpectrumFeature)
{
    for (int feature = 0; feature <= 3; ++feature) {
        auto p = paramsFrom(kTrain + channels(2, 0, 2) + "train_feature = " + std::to_string(feature) + "\n");
        TrainMode mode(p.get(), nullptr);
        // The output starts at 1 so that a zero proves the mode wrote it. The logarithmic features
        // give zero as well, since log(0 + 1) = 0.
        std::vector<float> block(320, 0.0f), out(320, 1.0f);
        mode.process(block.data(), out.data());
        for (float v : out)
            ASSERT_EQ(v, 0.0f) << feature;
    }
}

TEST(TrainMode, ConstructionErrors)
{
    struct Case {
        std::string conf;
        std::string error;
    };
    // Feature 0 needs a row per input channel, here 2 + 1 = 3. Feature 5 without a beamformer
    // needs 2 beams, 1 reference and 2 echo rows, so 4 outputs are refused in favour of 5.
    const Case cases[] = {
        {channels(2, 1, 3) + "train_feature = 6\n", "vexal, TrainMode: Unknown feature: 6"},
        {channels(2, 1, 3) + "train_feature = -1\n", "vexal, TrainMode: Unknown feature: -1"},
        {channels(2, 1, 2) + "train_feature = 0\n", "vexal, Spec: No. of output channels not match: 2, 3"},
        {channels(2, 1, 4) + "train_feature = 5\nbf_algorithm = 0\n",
         "vexal, AECAFRefEcho: No. of output channels not match: 4, 5"},
        // One beam per microphone and the reference leave no row for the beamformer's output.
        {channels(2, 1, 3) + "train_feature = 4\nbf_algorithm = 1\n",
         "vexal, AECAFRefEcho: No. of output channels too small for 2 beams and 1 references: 3"},
    };
    for (const Case& c : cases) {
        auto p = paramsFrom(kTrain + c.conf);
        EXPECT_EQ(errorOf([&] { TrainMode m(p.get(), nullptr); }), c.error) << c.conf;
    }
}

TEST(TrainMode, ReferenceAndEchoFeatureWritesRealThenImaginaryPartsPerBin)
{
    // Everything passed through: the stack is the microphones, the reference and the (zero) echo.
    const int mics = 2, refs = 1, outs = 2 * mics + refs;
    auto p = paramsFrom(kTrain + channels(mics, refs, outs) + "train_feature = 5\nbf_algorithm = 0\n");
    TrainMode mode(p.get(), nullptr);
    // Each of the 160 bins fills two output frames, one with real parts and one with imaginary
    // parts.
    ASSERT_EQ(mode.outputBlockSize(), 320);
    ASSERT_EQ(mode.delay(), 0);
    vexal::mode::Decimator dec(mics + refs, 16000);
    vexal::mode::HPF hpf(mics + refs, 2);
    vexal::transform::PPFBankAnalyzer ana(mics + refs, 160);
    ComplexMatrix spectra(mics + refs, 160);
    // The block is sized for the output, 320 frames of 5 values, although the input takes only 160
    // frames of 3. The mode leaves its output in this buffer too, so the input size would be too
    // small.
    std::vector<float> block(static_cast<size_t>(outs) * 320), out(block.size());
    for (int b = 0; b < 4; ++b) {
        std::vector<float> in = noise(160u * (mics + refs), 7 + b);
        // Only the first 480 values are renewed; what follows is still the previous output and
        // must not influence the result.
        std::copy(in.begin(), in.end(), block.begin());
        mode.process(block.data(), out.data());
        dec.process(in.data(), in.data(), 160);
        hpf.process(in.data(), in.data(), 160);
        ana.analyze(in.data(), &spectra);
        for (int bin = 0; bin < 160; ++bin) {
            // Bin 2 has its real parts in frame 4, from index 20, and its imaginary parts in frame
            // 5, from index 25.
            const float* re = &out[static_cast<size_t>(2 * bin) * outs];
            const float* im = re + outs;
            // Rows: beamformer output (one per mic), the reference, one echo row per beam.
            const int source[] = {0, 1, 2};
            for (int r = 0; r < 3; ++r) {
                const vexal::Complex x = spectra.get(source[r], bin);
                // The scale of 32768 applies to the amplitude here, not to the power. The 1 added
                // in the tolerance keeps it from vanishing for small components.
                ASSERT_NEAR(re[r], 32768.0f * x.re, 1e-3f * (1.0f + std::fabs(32768.0f * x.re))) << bin << " " << r;
                ASSERT_NEAR(im[r], 32768.0f * x.im, 1e-3f * (1.0f + std::fabs(32768.0f * x.im))) << bin << " " << r;
            }
            // With echo cancellation switched off the echo rows must be exactly zero, so no
            // tolerance is given.
            for (int r = 3; r < outs; ++r) {
                ASSERT_EQ(re[r], 0.0f);
                ASSERT_EQ(im[r], 0.0f);
            }
        }
    }
}

TEST(TrainMode, ResynthesisedFeatureHoldsAnImpulseAtTheReportedDelay)
{
    const int mics = 2, refs = 1, outs = 2 * mics + refs;
    // The high-pass filter is off here, unlike in kTrain, so that it cannot reshape the impulse
    // whose position is measured.
    auto p = paramsFrom("mode = 6\nhpf_power = 0\ninit_time = 0\naec_algorithm = 0\nagc_algorithm = 0\n" +
                        channels(mics, refs, outs) + "train_feature = 4\nbf_algorithm = 0\n");
    vexal::Vexal engine(*p);
    ASSERT_EQ(engine.outputBlockSize(), 160);
    const int delay = engine.delay();
    ASSERT_GT(delay, 0);
    const int at = 1000, blocks = 30;
    struct Case {
        int inChannel;
        int outChannel;
    };
    // Microphone 1 comes out as beam row 1, the reference as stack row 2.
    for (const Case c : {Case{1, 1}, Case{2, 2}}) {
        // A fresh engine for each case keeps the previous impulse out of the filter memories.
        vexal::Vexal v(*p);
        // The 30 blocks hold 4800 frames. The impulse at frame 1000 lands in block 6 at offset 40,
        // which leaves 3800 frames for the delayed peak to appear.
        std::vector<float> in(static_cast<size_t>(blocks) * 160 * (mics + refs), 0.0f);
        in[static_cast<size_t>(at) * (mics + refs) + c.inChannel] = 0.5f;
        std::vector<float> out;
        std::vector<float> block(static_cast<size_t>(v.outputBufferSize()));
        for (int b = 0; b < blocks; ++b) {
            v.process(in.data() + static_cast<size_t>(b) * 160 * (mics + refs), block.data());
            out.insert(out.end(), block.begin(), block.end());
        }
        int peak = 0;
        // The strict comparison keeps the earliest of equal peaks. A silent output would leave
        // peak at 0 and fail the position check below.
        for (int i = 0; i < blocks * 160; ++i)
            if (std::fabs(out[static_cast<size_t>(i) * outs + c.outChannel]) >
                std::fabs(out[static_cast<size_t>(peak) * outs + c.outChannel]))
                peak = i;
        EXPECT_EQ(peak, at + delay) << c.inChannel;
        // Position alone would accept a faint residue, so at least half of the 0.5 put in must
        // come out at the peak.
        EXPECT_GT(std::fabs(out[static_cast<size_t>(peak) * outs + c.outChannel]), 0.25f);
    }
}
