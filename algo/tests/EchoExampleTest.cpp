// The shipped echo-cancellation example configuration, run by the engine
// facade on a generated echo recording of seven microphones and one reference.
#include "EchoRecording.h"

#include "vexal/Params.h"
#include "vexal/Vexal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Output channel 0 of the whole recording, with the engine's delay removed.
std::vector<float> runEngine(vexal::Params& params, const testsupport::EchoRecording& rec)
{
    vexal::Vexal engine(params);
    const int inSize = engine.inputBufferSize();
    const int frames = engine.inputBlockSize();
    const int delay = engine.delay();
    std::vector<float> out(static_cast<size_t>(rec.frames), 0.0f), block(static_cast<size_t>(engine.outputBufferSize()));
    std::vector<float> in(static_cast<size_t>(inSize));
    for (int b = 0; (b * frames) - delay < rec.frames; ++b) {
        for (int i = 0; i < inSize; ++i) {
            const size_t at = static_cast<size_t>(b) * inSize + i;
            in[static_cast<size_t>(i)] = at < rec.samples.size() ? rec.samples[at] : 0.0f;
        }
        engine.process(in.data(), block.data());
        for (int n = 0; n < frames; ++n) {
            const int frame = b * frames + n - delay;
            if (frame >= 0 && frame < rec.frames)
                out[static_cast<size_t>(frame)] = block[static_cast<size_t>(n) * engine.numOuts()];
        }
    }
    return out;
}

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
    const std::vector<float> cancelled = runEngine(params, rec);
    // The same chain without the canceller is the measure's microphone.
    params.aec_algorithm = 0;
    const std::vector<float> passed = runEngine(params, rec);
    const double erle = testsupport::erleDb(passed.data(), cancelled.data(), 9 * rec.fs, 12 * rec.fs);
    std::printf("echo_cancel.conf: ERLE %.1f dB over 9 .. 12 s\n", erle);
    EXPECT_GT(erle, 15.0);
}

}  // namespace
