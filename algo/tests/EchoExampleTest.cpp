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

}  // namespace
