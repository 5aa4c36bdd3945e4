// The engine built from a fuzzed configuration runs a few blocks: it is built or
// refused with the engine's error text, and once built, finite input in [-1, 1]
// gives finite output.
#include "FuzzFile.h"
#include "vexal/Params.h"
#include "vexal/Vexal.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The one-level canceller's work per block grows with the square of its stacked
// length (references x taps): a long stack is slow, not hung. It is built (its
// refusals and state bound are fuzzed) but runs no blocks.
bool slowToRun(const vexal::Params& p)
{
    const long long taps = p.aec_power > 0 ? p.aec_power : 16;
    return p.aec_algorithm == 101 && p.numrefs * taps > 100;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzing::ScratchFile file("vexal-engine");
    const char* path = file.write(data, size);
    try {
        vexal::Params params(path);
        // The run writes no files of its own.
        params.set("fe_in_path", "");
        params.set("fe_out_path", "");
        vexal::Vexal engine(params);
        if (slowToRun(params))
            return 0;
        std::vector<float> in(static_cast<size_t>(engine.inputBufferSize()));
        std::vector<float> out(static_cast<size_t>(engine.outputBufferSize()));
        uint32_t noise = 12345;
        for (int block = 0; block < 4; ++block) {
            for (float& x : in) {
                noise = noise * 1664525u + 1013904223u;
                x = static_cast<float>(static_cast<int32_t>(noise)) / 2147483648.0f * 0.5f;
            }
            engine.process(in.data(), out.data());
            for (float y : out)
                if (!std::isfinite(y))
                    std::abort();
        }
    } catch (const char*) {
    }
    return 0;
}
