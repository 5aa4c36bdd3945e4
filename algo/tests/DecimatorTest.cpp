/*
 * Checks the reduction of interleaved multichannel audio at 16, 32 or 48 kHz to 16 kHz: the exact
 * pass at factor 1, the gain for constant input and tones, and the refusal of other rates. A
 * Decimator carries filter history from one process() call to the next, so one object must get the
 * blocks of one stream in order; the output then doesn't depend on how the stream is split.
 */
#include "vexal/mode/Decimator.h"

#include "ModeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vexal::mode::Decimator;
using namespace modetest;

namespace {

// Runs the input through one fresh Decimator. blockFrames has to be a multiple of the factor for
// start / factor to be exact; a remainder shorter than a block is not processed and its output
// stays zero.
std::vector<float> decimate(int fsin, int numchs, const std::vector<float>& in, int blockFrames)
{
    Decimator d(numchs, fsin);
    const int factor = fsin / 16000;
    const int frames = static_cast<int>(in.size()) / numchs;
    std::vector<float> out(static_cast<size_t>(frames / factor) * numchs);
    for (int start = 0; start + blockFrames <= frames; start += blockFrames)
        d.process(in.data() + static_cast<size_t>(start) * numchs,
                  out.data() + static_cast<size_t>(start / factor) * numchs, blockFrames);
    return out;
}

}  // namespace

TEST(Decimator, SixteenKilohertzPassesBitForBit)
{
    std::vector<float> in = sine(160, 3, 440.0f, 16000.0f, 0.7f);
    // A sum with a sample of ordinary size would swallow this value, so it survives copying but
    // not filtering.
    in[5] = 1e-30f;
    Decimator d(3, 16000);
    EXPECT_EQ(d.decimationFactor(), 1);
    std::vector<float> out(in.size(), -1.0f);
    d.process(in.data(), out.data(), 160);
    EXPECT_EQ(out, in);
}

TEST(Decimator, ConstantInputSettlesToUnityGain)
{
    for (int fsin : {32000, 48000}) {
        const int factor = fsin / 16000;
        std::vector<float> in(static_cast<size_t>(160 * factor) * 2, 1.0f);
        Decimator d(2, fsin);
        std::vector<float> out(320, 0.0f);
        d.process(in.data(), out.data(), 160 * factor);
        // Output frame m is the filter output at input sample m*factor + factor-1; full after 31 samples.
        for (int m = 0; m < 160; ++m) {
            // Earlier outputs still include the zero history. At factor 3 the first frame checked
            // is 10, at input sample 32; at factor 2 it is 15, at sample 31.
            if (m * factor + factor - 1 >= 30) {
                EXPECT_NEAR(out[2 * m], 1.0f, 1e-6f) << fsin << " frame " << m;
                EXPECT_NEAR(out[2 * m + 1], 1.0f, 1e-6f) << fsin << " frame " << m;
            }
        }
    }
}

TEST(Decimator, BlockwiseInPlaceEqualsWholeStream)
{
    for (int fsin : {32000, 48000}) {
        const int numchs = 2;
        std::vector<float> in = sine(4800, numchs, 1234.0f, static_cast<float>(fsin), 0.5f);
        for (size_t i = 0; i < in.size(); i += 7)
            in[i] += 0.1f;  // break the symmetry between the channels
        const std::vector<float> whole = decimate(fsin, numchs, in, 4800);
        const int block = 160 * fsin / 16000;
        Decimator d(numchs, fsin);
        std::vector<float> work = in;
        std::vector<float> blocks;
        for (int start = 0; start + block <= 4800; start += block) {
            float* p = work.data() + static_cast<size_t>(start) * numchs;
            d.process(p, p, block);
            // The output is packed at the front of the block: at 48 kHz, 480 input frames leave
            // 160 at p, and what follows is not output.
            blocks.insert(blocks.end(), p, p + 160 * numchs);
        }
        EXPECT_EQ(blocks, whole) << fsin;
    }
}

TEST(Decimator, PassesSpeechBandAndRejectsAliases)
{
    struct Case {
        int fsin;
        float freq;
        double minDb, maxDb;
    };
    // Tones above 8 kHz must be filtered out before samples are dropped: at 16 kHz both 12 and 20
    // kHz would fold to 4 kHz. The -200 dB floor makes an all-zero output fail, since its level is
    // minus infinity.
    const Case cases[] = {
        {32000, 1000.0f, -0.1, 0.1}, {32000, 5000.0f, -0.1, 0.1}, {32000, 12000.0f, -200.0, -45.0},
        {48000, 1000.0f, -0.1, 0.1}, {48000, 3000.0f, -0.1, 0.1}, {48000, 12000.0f, -200.0, -55.0},
        {48000, 20000.0f, -200.0, -55.0},
    };
    for (const Case& c : cases) {
        const std::vector<float> in = sine(9600, 1, c.freq, static_cast<float>(c.fsin), 0.5f);
        const std::vector<float> out = decimate(c.fsin, 1, in, 9600);
        const int n = static_cast<int>(out.size());
        const double db = 20.0 * std::log10(rms(out, 1, 0, 100, n) / (0.5 / std::sqrt(2.0)));
        EXPECT_GE(db, c.minDb) << c.fsin << " Hz input, tone " << c.freq;
        EXPECT_LE(db, c.maxDb) << c.fsin << " Hz input, tone " << c.freq;
    }
}

TEST(Decimator, RefusesOtherInputRates)
{
    // 0 and -16000 are multiples of 16000, so a divisibility test alone would accept them.
    for (int fs : {44100, 8000, 0, -16000})
        EXPECT_EQ(errorOf([fs] { Decimator d(1, fs); }),
                  "vexal, Decimator: Unsupported input sampling rate: " + std::to_string(fs) +
                      ", required: 16000, 32000, or 48000");
}
