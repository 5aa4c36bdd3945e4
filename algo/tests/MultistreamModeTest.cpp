#include "ModeTestSupport.h"
#include "SeparationRecording.h"
#include "vexal/Vexal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace modetest;

namespace {

const std::string kMultistream =
    "mode = 9\nhpf_power = 0\ninit_time = 0\naec_algorithm = 0\nagc_algorithm = 0\nnumrefs = 0\n";

std::vector<float> run(vexal::Vexal& engine, const std::vector<float>& in, int numchs)
{
    std::vector<float> out, block(static_cast<size_t>(engine.outputBufferSize()));
    const size_t step = static_cast<size_t>(engine.inputBlockSize()) * numchs;
    for (size_t start = 0; start + step <= in.size(); start += step) {
        engine.process(in.data() + start, block.data());
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// SNR (dB) of output channel c against input channel m delayed by the engine's delay.
double snrAgainst(const std::vector<float>& out, int outchs, int c, const std::vector<float>& in, int inchs, int m,
                  int delay)
{
    double sig = 0.0, err = 0.0;
    const int frames = static_cast<int>(out.size()) / outchs;
    for (int i = delay + 800; i < frames; ++i) {
        const double ref = in[static_cast<size_t>(i - delay) * inchs + m];
        const double d = out[static_cast<size_t>(i) * outchs + c] - ref;
        sig += ref * ref;
        err += d * d;
    }
    return 10.0 * std::log10(sig / err);
}

}  // namespace

TEST(MultistreamMode, ConstructionErrors)
{
    struct Case {
        std::string conf;
        std::string error;
    };
    const Case cases[] = {
        {"nummics = 1\nnumouts = 2\n", "vexal, MultistreamModeNormalBlock: at least 2 mics required: 1"},
        {"nummics = 3\nnumouts = 1\n", "vexal, MultistreamModeNormalBlock: 2, 3 or 4 outputs required: 1"},
        {"nummics = 3\nnumouts = 5\n", "vexal, MultistreamModeNormalBlock: 2, 3 or 4 outputs required: 5"},
        {"nummics = 3\nnumouts = 2\nblock_size = 0.03\n",
         "vexal, MultistreamModeNormalBlock: 0.01 and 0.02 block size required: 0.030000"},
    };
    for (const Case& c : cases) {
        auto p = paramsFrom(kMultistream + c.conf);
        EXPECT_EQ(errorOf([&] { vexal::Vexal v(*p); }), c.error) << c.conf;
    }
}

TEST(MultistreamMode, PairStreamsComeFromTheFirstAndTheLastMicrophone)
{
    const int mics = 3;
    std::mt19937 gen(4);
    std::normal_distribution<float> g(0.0f, 0.1f);
    std::vector<float> in(static_cast<size_t>(16000) * mics);
    for (float& v : in)
        v = g(gen);
    for (const char* block : {"block_size = 0.01\n", "block_size = 0.02\n"}) {
        auto p = paramsFrom(kMultistream + "nummics = 3\nnumouts = 2\nbf_algorithm = 0\n" + block);
        vexal::Vexal engine(*p);
        EXPECT_EQ(engine.doa(0), 0.0f);
        const std::vector<float> out = run(engine, in, mics);
        const int delay = engine.delay();
        EXPECT_GT(snrAgainst(out, 2, 0, in, mics, 0, delay), 20.0) << block;
        EXPECT_GT(snrAgainst(out, 2, 1, in, mics, 2, delay), 20.0) << block;
        EXPECT_LT(snrAgainst(out, 2, 1, in, mics, 1, delay), 3.0) << block;
    }
}
