// Real-time factor of the general mode with every stage passed through: processor
// time over audio time for 60 s of input, and the slowest block against the block length;
// then the same with the suppressor + gain-control chain on the output channel.
#include "vexal/Params.h"
#include "vexal/Vexal.h"

#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

vexal::Params* passThroughParams(int nummics, int agc = 0)
{
    char name[] = "/tmp/realtime_bench_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return nullptr;
    const std::string text = "nummics = " + std::to_string(nummics) +
                             "\nnumrefs = 1\nnumouts = 1\naec_algorithm = 0\nagc_algorithm = " + std::to_string(agc) + "\n";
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
    std::printf("general mode, every stage passed through, %.0f s of input at 16 kHz, block 0.01 s\n", seconds);
    std::printf("%-6s %-12s %-12s %-16s %s\n", "mics", "cpu (s)", "RTF", "max block (ms)", "max block / block length");
    // Rows: mics, then the gain-control stage on the one output channel: pass-through
    // (agc 0) or the fixed-point suppressor followed by the gain control (agc 3).
    const struct {
        int nummics, agc;
    } rows[] = {{2, 0}, {4, 0}, {7, 0}, {2, 3}, {4, 3}, {7, 3}};
    double passRtf[8] = {0};
    for (const auto& row : rows) {
        const int nummics = row.nummics;
        vexal::Params* params = passThroughParams(nummics, row.agc);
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
        if (row.agc == 0) {
            passRtf[nummics] = cpu / seconds;
            std::printf("%-6d %-12.3f %-12.5f %-16.3f %.4f\n", nummics, cpu, cpu / seconds, longestMs,
                        longestMs / blockMs);
        } else {
            std::printf("%-6d %-12.3f %-12.5f %-16.3f %.4f   suppressor + gain control, 1 channel: %.5f RTF over "
                        "pass-through (%.2fx)\n",
                        nummics, cpu, cpu / seconds, longestMs, longestMs / blockMs, cpu / seconds - passRtf[nummics],
                        cpu / seconds / passRtf[nummics]);
        }
    }
    return 0;
}
