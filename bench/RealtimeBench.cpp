// Real-time factor of the general mode with every stage passed through, with the
// suppressor + gain-control chain on the output, with the echo canceller, with
// the default chain, with the pilot PMWF beamformer and with WPE: processor time
// over audio time for 60 s of input (also per microphone channel), and the
// slowest block against the block length. Then the one-level canceller (aec 101)
// per stacked length (aec_power x references) on 7 microphones, beside the
// pass-through chain. The argument "aec" runs the canceller table alone.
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

struct Timing {
    double cpu;        // seconds of processor time
    double longestMs;  // slowest block
    double blockMs;    // block length
};

// Runs seconds of seeded noise through the chain, block by block.
bool measure(int nummics, const std::string& stages, double seconds, Timing* t)
{
    vexal::Params* params = passThroughParams(nummics, stages);
    if (!params) {
        std::fprintf(stderr, "cannot write the configuration\n");
        return false;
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
    t->cpu = static_cast<double>(total) / CLOCKS_PER_SEC;
    t->blockMs = 1000.0 * frames / engine.fsIn();
    t->longestMs = 1000.0 * static_cast<double>(longest) / CLOCKS_PER_SEC;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool aecOnly = argc > 1 && std::string(argv[1]) == "aec";
    const double seconds = 60.0;
    if (!aecOnly) {
        std::printf("general mode, one reference, %.0f s of input at 16 kHz, block 0.01 s\n", seconds);
        std::printf("%-26s %-6s %-12s %-12s %-14s %-16s %s\n", "chain", "mics", "cpu (s)", "RTF", "RTF / channel",
                    "max block (ms)", "max block / block length");
    }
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
        if (aecOnly)
            break;
        Timing t;
        if (!measure(nummics, chain.stages, seconds, &t))
            return 1;
        std::printf("%-26s %-6d %-12.3f %-12.5f %-14.5f %-16.3f %.4f\n", chain.name, nummics, t.cpu, t.cpu / seconds,
                    t.cpu / seconds / nummics, t.longestMs, t.longestMs / t.blockMs);
    }

    // The canceller's work per block grows with the square of its stacked length.
    const double aecSeconds = 10.0;
    const int aecMics = 7;
    std::printf("\none-level canceller (aec 101), %d mics, %.0f s of input, block 0.01 s\n", aecMics, aecSeconds);
    std::printf("%-26s %-12s %-12s %-20s %s\n", "chain", "cpu (s)", "RTF", "RTF / pass-through",
                "max block / block length");
    Timing base;
    if (!measure(aecMics, "aec_algorithm = 0\nagc_algorithm = 0\n", aecSeconds, &base))
        return 1;
    std::printf("%-26s %-12.3f %-12.5f %-20s %.4f\n", "every stage passed through", base.cpu, base.cpu / aecSeconds,
                "1", base.longestMs / base.blockMs);
    struct Stack {
        int refs, taps;
    };
    const Stack stacks[] = {{1, 16}, {1, 32}, {1, 48}, {1, 64}, {1, 72}, {1, 80}, {1, 88}, {1, 96}, {1, 100},
                            {2, 16}, {3, 16}, {4, 16}, {5, 16}};
    for (const Stack& k : stacks) {
        Timing t;
        const std::string stages = "numrefs = " + std::to_string(k.refs) + "\naec_algorithm = 101\naec_power = " +
                                   std::to_string(k.taps) + "\nagc_algorithm = 0\n";
        if (!measure(aecMics, stages, aecSeconds, &t))
            return 1;
        const std::string name = std::to_string(k.refs) + (k.refs > 1 ? " refs" : " ref") + ", aec_power " +
                                 std::to_string(k.taps);
        std::printf("%-26s %-12.3f %-12.5f %-20.1f %.4f\n", name.c_str(), t.cpu, t.cpu / aecSeconds,
                    base.cpu > 0.0 ? t.cpu / base.cpu : 0.0, t.longestMs / t.blockMs);
    }
    return 0;
}
