// The shipped echo-cancellation example configuration, run by the engine
// facade on a generated echo recording of seven microphones and one reference.
#include "ConfigTestSupport.h"
#include "EchoChainRun.h"

#include "vexal/Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(EchoExample, DefaultCancellerRemovesTheEchoOfMicrophoneZero)
{
    testsupport::EchoSetup setup;
    setup.seconds = 12.0;
    setup.nummics = 7;
    setup.doubleTalkStart = setup.doubleTalkEnd = 100.0;
    setup.pathChangeTime = 100.0;
    const testsupport::EchoRecording rec = testsupport::makeEchoRecording(setup);

    std::string source = __FILE__;
    const std::string conf = source.substr(0, source.rfind('/')) + "/../../demo/examples/echo_cancel.conf";
    vexal::Params params(conf.c_str());
    ASSERT_EQ(params.aec_algorithm, 201);
    ASSERT_EQ(params.agc_algorithm, 0);
    const std::vector<float> cancelled = testsupport::runEngine(params, rec);
    // The same chain without the canceller is the measure's microphone.
    params.aec_algorithm = 0;
    const std::vector<float> passed = testsupport::runEngine(params, rec);
    const double erle = testsupport::erleDb(passed.data(), cancelled.data(), 9 * rec.fs, 12 * rec.fs);
    std::printf("echo_cancel.conf: ERLE %.1f dB over 9 .. 12 s\n", erle);
    EXPECT_GT(erle, 15.0);
}

// The engine's default configuration (aec 201 through agc 1) on the same kind
// of recording: every output sample finite and the gain control's output audible.
TEST(EchoExample, DefaultConfigurationRunsOnARecordingWithReferences)
{
    testsupport::EchoSetup setup;
    setup.seconds = 4.0;
    setup.nummics = 7;
    setup.doubleTalkStart = 1.0;
    setup.doubleTalkEnd = 4.0;
    const testsupport::EchoRecording rec = testsupport::makeEchoRecording(setup);
    std::unique_ptr<vexal::Params> params = testsupport::paramsFrom("fsin = 16000\n");
    ASSERT_EQ(params->aec_algorithm, 201);
    ASSERT_EQ(params->agc_algorithm, 1);
    const std::vector<float> out = testsupport::runEngine(*params, rec);
    double energy = 0.0;
    for (float v : out) {
        ASSERT_TRUE(std::isfinite(v));
        energy += static_cast<double>(v) * v;
    }
    EXPECT_GT(energy / out.size(), 1e-6);
}

// The residual-echo examples build and run on recordings of their layout
// (a pilot channel appended where the example has one).
TEST(EchoExample, ResidualEchoExamplesRun)
{
    struct Case {
        const char* file;
        int nummics;
        bool pilot;
    };
    std::string source = __FILE__;
    const std::string folder = source.substr(0, source.rfind('/')) + "/../../demo/examples/";
    for (const Case& c : {Case{"residual_echo.conf", 7, false}, Case{"keyword_residual_echo.conf", 2, true}}) {
        testsupport::EchoSetup setup;
        setup.seconds = 3.0;
        setup.nummics = c.nummics;
        setup.doubleTalkStart = 1.0;
        setup.doubleTalkEnd = 2.0;
        testsupport::EchoRecording rec = testsupport::makeEchoRecording(setup);
        if (c.pilot) {
            std::vector<float> samples;
            for (int n = 0; n < rec.frames; ++n) {
                for (int ch = 0; ch < rec.numChannels(); ++ch)
                    samples.push_back(rec.samples[static_cast<size_t>(n) * rec.numChannels() + ch]);
                samples.push_back(n >= 1.2 * rec.fs && n < 1.8 * rec.fs ? 1.0f : 0.0f);
            }
            rec.samples.swap(samples);
        }
        const vexal::Params params((folder + c.file).c_str());
        const std::vector<float> out = testsupport::runEngine(params, rec);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v)) << c.file;
    }
}

}  // namespace
