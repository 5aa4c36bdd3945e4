#pragma once

// Test tool: runs subband stages over an echo recording through the engine's
// 160-bin filter banks and returns time-domain outputs lined up with the
// microphones (the banks' delay and the stages' block delay removed).

#include "EchoRecording.h"

#include "vexal/Params.h"
#include "vexal/Vexal.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/transform/PPFBankSynthesizer.h"

#include <functional>
#include <vector>

namespace testsupport {

// One block: mic (nummics x bins) and ref (numrefs x bins) in, out (numouts x
// bins) to be written.
using SubbandStage =
    std::function<void(const vexal::ComplexMatrix* mic, const vexal::ComplexMatrix* ref, vexal::ComplexMatrix* out)>;

// Outputs channel-major ([c * frames + n]); stageDelay is in blocks.
// window is the filter bank's window type (0: the one of 0.01 s blocks in the
// general mode, 1: the full-suppression mode's).
inline std::vector<float> runSubbandChain(const EchoRecording& rec, int numouts, int stageDelay,
                                          const SubbandStage& stage,
                                          vexal::transform::PPFWindowType window = vexal::transform::PPF_WINDOW_0)
{
    const int C = rec.numChannels();
    vexal::transform::PPFBankAnalyzer analyzer(C, window);
    vexal::transform::PPFBankSynthesizer synthesizer(numouts, window);
    const int N = analyzer.numBins();
    vexal::ComplexMatrix all(C, N), mic(rec.nummics, N), ref(rec.numrefs > 0 ? rec.numrefs : 1, N), out(numouts, N);
    const int delay = synthesizer.delay() + stageDelay * N;
    const int blocks = (rec.frames + delay) / N + 1;
    std::vector<float> block(static_cast<size_t>(N) * C), y(static_cast<size_t>(N) * numouts);
    std::vector<float> result(static_cast<size_t>(numouts) * rec.frames, 0.0f);
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < N * C; ++i) {
            const size_t at = static_cast<size_t>(b) * N * C + i;
            block[static_cast<size_t>(i)] = at < rec.samples.size() ? rec.samples[at] : 0.0f;
        }
        analyzer.analyze(block.data(), &all);
        all.getSubMatrix(0, 0, &mic);
        if (rec.numrefs > 0)
            all.getSubMatrix(rec.nummics, 0, &ref);
        stage(&mic, rec.numrefs > 0 ? &ref : nullptr, &out);
        synthesizer.synthesize(&out, y.data());
        for (int n = 0; n < N; ++n) {
            const int frame = b * N + n - delay;
            if (frame < 0 || frame >= rec.frames)
                continue;
            for (int c = 0; c < numouts; ++c)
                result[static_cast<size_t>(c) * rec.frames + frame] = y[static_cast<size_t>(n) * numouts + c];
        }
    }
    return result;
}

// The engine facade over a whole recording (its input channels as they
// stand): output channel 0, with the engine's delay removed.
inline std::vector<float> runEngine(const vexal::Params& params, const EchoRecording& rec)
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

// Microphone m of the recording as one channel.
inline std::vector<float> micChannel(const EchoRecording& rec, int m)
{
    std::vector<float> x(static_cast<size_t>(rec.frames));
    for (int n = 0; n < rec.frames; ++n)
        x[static_cast<size_t>(n)] = rec.mic(m, n);
    return x;
}

}  // namespace testsupport
