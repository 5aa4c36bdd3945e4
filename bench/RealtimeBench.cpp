// Real-time factor of the general mode with every stage passed through, and with
// the adaptive beamformer or the dereverberator in the chain: processor time over
// audio time for 60 s of input, and the slowest block against the block length.
#include "vexal/Params.h"
#include "vexal/Vexal.h"

#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

vexal::Params* passThroughParams(int nummics, const std::string& stages = "")
{
    char name[] = "/tmp/realtime_bench_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return nullptr;
    const std::string text = "nummics = " + std::to_string(nummics) +
                             "\nnumrefs = 1\nnumouts = 1\naec_algorithm = 0\nagc_algorithm = 0\n" + stages;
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
    std::printf("general mode, %.0f s of input at 16 kHz, block 0.01 s\n", seconds);
    std::printf("%-6s %-12s %-12s %-16s %-26s %s\n", "mics", "cpu (s)", "RTF", "max block (ms)",
                "max block / block length", "stages");
    struct Row {
        int nummics;
        const char* stages;
    };
    const Row rows[] = {
        {2, ""},
        {4, ""},
        {7, ""},
        {4, "vad_algorithm = 2\nbf_algorithm = 302\n"},
        {7, "vad_algorithm = 2\nbf_algorithm = 302\n"},
        {4, "dr_algorithm = 1\n"},
        {7, "dr_algorithm = 1\n"},
    };
    for (const Row& row : rows) {
        const int nummics = row.nummics;
        vexal::Params* params = passThroughParams(nummics, row.stages);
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
        std::string stages = row.stages[0] ? row.stages : "pass-through";
        for (char& c : stages)
            c = c == '\n' ? ' ' : c;
        std::printf("%-6d %-12.3f %-12.5f %-16.3f %-26.4f %s\n", nummics, cpu, cpu / seconds, longestMs,
                    longestMs / blockMs, stages.c_str());
    }
    return 0;
}
