// Ambrel: runs the speech front-end engine over a recording.
#include "vexal/Params.h"
#include "vexal/Vexal.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <vector>

namespace {

const char* const kProgram = "Vexal";
const char* const kDemoOption = "-d";
const char* const kTimingOption = "-t";

void printUsage()
{
    std::fprintf(stderr, "Version: %s\n", vexal::Vexal::version());
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "Usage:\n");
    std::fprintf(stderr, "1. Run demo: %s %s\n", kProgram, kDemoOption);
    std::fprintf(stderr, "2. Show algorithm delay: %s <config file path>\n", kProgram);
    std::fprintf(stderr, "3. Sound source localization: %s <config file path> <input pcm or wav> [%s]\n", kProgram,
                 kTimingOption);
    std::fprintf(stderr,
                 "4. Speech enhancement: %s <config file path> <input pcm or wav> <output (pcm, wav, txt, ark)> "
                 "[%s]\n",
                 kProgram, kTimingOption);
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "Options:\n");
    std::fprintf(stderr, "%s: Run demo.\n", kDemoOption);
    std::fprintf(stderr, "%s: Print RTF and execution time (ms).\n", kTimingOption);
}

// Processor-clock ticks to milliseconds.
long toMs(long ticks)
{
    // The product is widened to long long first, since ticks x 1000 can pass a 32-bit long. At
    // 1000000 ticks a second, 1500000 ticks give 1500 ms; fractions are cut off.
    return static_cast<long>(static_cast<long long>(ticks) * 1000 / CLOCKS_PER_SEC);
}

// Processor time over audio time: 0.5 s spent on 160000 frames at 16000 Hz is 0.05. Neither frames
// nor fs may be zero; main takes another path when no frame was counted.
float realTimeFactor(long ticks, int64_t frames, int fs)
{
    const float seconds = static_cast<float>(ticks) / static_cast<float>(CLOCKS_PER_SEC);
    return seconds / (static_cast<float>(frames) / static_cast<float>(fs));
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<const char*> args;
    bool timing = false;
    for (int i = 0; i < argc; ++i) {
        // The timing option may stand anywhere after the program name and is taken out, so count
        // and the positions in args are the same with or without it.
        if (i > 0 && std::strcmp(argv[i], kTimingOption) == 0)
            timing = true;
        else
            args.push_back(argv[i]);
    }
    const int count = static_cast<int>(args.size());
    const clock_t start = std::clock();
    int result = 0;
    int64_t numframesin = 0;
    int procTicks = 0;
    if (count == 3 || count == 4) {
        // No engine error or exhausted memory ends the program uncaught.
        vexal::Vexal* engine = nullptr;
        try {
            engine = new vexal::Vexal(args[1], args[2], count == 4 ? args[3] : nullptr);
            if (count == 3)
                result = engine->runLocalization(args[2], &numframesin, timing ? &procTicks : nullptr);
            else
                result = engine->runEnhancement(args[2], args[3], &numframesin, timing ? &procTicks : nullptr);
            // Here a dump that cannot be finished is still reported as an engine error.
            engine->closeDumps();
            delete engine;
        } catch (const char* text) {
            // Errors can arrive as plain strings as well as standard exceptions. engine is still
            // null when the constructor threw, and deleting null does nothing.
            std::fprintf(stderr, "%s\n", text);
            delete engine;
            return -1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
            delete engine;
            return -1;
        }
    } else if (count != 2) {
        // Reached with no argument or with more than three once the timing option is out; a shell
        // sees -97 as 159.
        printUsage();
        return -97;
    }
    // Taken before the configuration is read again below, so that reading is not counted in the
    // total.
    const clock_t end = std::clock();
    if (timing) {
        const long total = static_cast<long>(end - start);
        if (numframesin == 0) {
            // Without frames there is no audio time to divide by, so only the total is printed.
            std::printf("Total time spent (ms): %ld\n", toMs(total));
        } else {
            // Stays in use when the configuration cannot be read again; the RTF then assumes 16
            // kHz.
            int fsin = 16000;
            try {
                vexal::Params params(args[1]);
                fsin = params.fsin;
            } catch (const char* text) {
                std::fprintf(stderr, "%s\n", text);
            }
            // This figure uses the ticks the engine reported; the total below also covers building
            // the engine, closing the dumps and deleting it.
            std::printf("Time spent for process (ms): %ld, average RTF: %f\n", toMs(procTicks),
                        realTimeFactor(procTicks, numframesin, fsin));
            std::printf("Total time spent (ms): %ld, average RTF: %f\n", toMs(total),
                        realTimeFactor(total, numframesin, fsin));
        }
    }
    return result;
}
