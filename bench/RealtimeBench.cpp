// Real-time factor of the general mode with every stage passed through, with the
// suppressor + gain-control chain on the output, with the echo canceller, with
// the default chain, with the pilot PMWF beamformer and with WPE: processor time
// over audio time for 60 s of input (also per microphone channel), and the
// slowest block against the block length.
#include "vexal/Params.h"
#include "vexal/Vexal.h"

#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

vexal::Params* passThroughParams(int nummics, const std::string& stages = "aec_algorithm = 0\nagc_algorithm = 0\n")
{
    char name[] = "/tmp/realtime_bench_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return nullptr;
    const std::string text = "nummics = " + std::to_string(nummics) +
                             "\nnumrefs = 1\nnumouts = 1\n" + stages;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    vexal::Params* p = ok ? new vexal::Params(name) : nullptr;
    std::remove(name);
    return p;
}

}  // namespace

int main()
{
    const double seconds = 60.0;
    std::printf("general mode, one reference, %.0f s of input at 16 kHz, block 0.01 s\n", seconds);
    std::printf("%-26s %-6s %-12s %-12s %-14s %-16s %s\n", "chain", "mics", "cpu (s)", "RTF", "RTF / channel", "max block (ms)",
                "max block / block length");
    struct Chain {
        const char* name;
        const char* stages;
    };
    const Chain chains[] = {
        {"every stage passed through", "aec_algorithm = 0\nagc_algorithm = 0\n"},
        {"suppressor + gain control", "aec_algorithm = 0\nagc_algorithm = 3\n"},
        {"aec 201, agc 0", "aec_algorithm = 201\nagc_algorithm = 0\n"},
        {"default: aec 201, agc 1", "aec_algorithm = 201\nagc_algorithm = 1\n"},
        {"bf 302 with vad 2", "aec_algorithm = 0\nagc_algorithm = 0\nvad_algorithm = 2\nbf_algorithm = 302\n"},
        {"dr 1", "aec_algorithm = 0\nagc_algorithm = 0\ndr_algorithm = 1\n"},
    };
    for (const Chain& chain : chains)
    for (int nummics : {2, 4, 7}) {
        vexal::Params* params = passThroughParams(nummics, chain.stages);
        if (!params) {
            std::fprintf(stderr, "cannot write the configuration\n");
            return 1;
        }
        vexal::Vexal engine(*params);
        delete params;
        const int frames = engine.inputBlockSize();
        const int blocks = static_cast<int>(seconds * engine.fsIn() / frames);
        std::vector<float> in(engine.inputBufferSize());
        std::vector<float> out(engine.outputBufferSize());
        std::mt19937 gen(7);
        std::normal_distribution<float> noise(0.0f, 0.1f);
        clock_t total = 0;
        clock_t longest = 0;
        for (int b = 0; b < blocks; ++b) {
            for (float& x : in)
                x = noise(gen);
            const clock_t start = std::clock();
            engine.process(in.data(), out.data());
            const clock_t spent = std::clock() - start;
            total += spent;
            if (spent > longest)
                longest = spent;
        }
        const double cpu = static_cast<double>(total) / CLOCKS_PER_SEC;
        const double blockMs = 1000.0 * frames / engine.fsIn();
        const double longestMs = 1000.0 * static_cast<double>(longest) / CLOCKS_PER_SEC;
        std::printf("%-26s %-6d %-12.3f %-12.5f %-14.5f %-16.3f %.4f\n", chain.name, nummics, cpu, cpu / seconds,
                    cpu / seconds / nummics, longestMs, longestMs / blockMs);
    }
    return 0;
}
