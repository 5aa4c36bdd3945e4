// Whole station console run against the simulated chip on real wire time: erase,
// baud change, a 256 KiB download, MAC and key. Prints the wall time against the
// ideal: the wire time of every byte sent and received plus the simulated erase
// and programming times.
#include "ChipSimHarness.h"
#include "ImageGen.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const double kEraseChipMs = 1000.0;
const double kProgramMsPerKb = 3.0;

// Byte count of a quoted transcript text ("..." with C escapes).
size_t quotedLength(const std::string& quoted)
{
    size_t n = 0;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] == '\\')
            i += quoted[i + 1] == 'x' ? 3 : 1;
        ++n;
    }
    return n;
}

// Time the tool takes between the end of a reply and its next command, summed,
// with the largest single gap and the command that followed it.
struct Turnaround
{
    double total = 0;
    int count = 0;
    double largest = 0;
    std::string largestBefore;
};

Turnaround turnaroundFromTranscript(const std::string& transcript)
{
    Turnaround t;
    double lastReply = -1;
    double baud = 115200;
    std::istringstream in(transcript);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double at;
        char direction;
        fields >> at >> direction;
        std::string rest;
        std::getline(fields, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        if (direction == '!' && rest.rfind("baud ", 0) == 0)
            baud = std::atof(rest.c_str() + 5);
        if (direction == '>') {
            lastReply = at;
        } else if (direction == '<' && lastReply >= 0) {
            // A command is logged once its last byte is in: its own wire time is not the tool's.
            const size_t bytes = rest.rfind("image ", 0) == 0 ? std::strtoul(rest.c_str() + 6, nullptr, 10)
                                                               : quotedLength(rest);
            const double gap = at - lastReply - double(bytes) * 10.0 / baud;
            t.total += gap;
            ++t.count;
            if (gap > t.largest) {
                t.largest = gap;
                t.largestBefore = rest;
            }
            lastReply = -1;
        }
    }
    return t;
}

struct Ideal
{
    double wireSeconds = 0;
    double eraseSeconds = 0;
    double programSeconds = 0;
    size_t bytes = 0;
};

// Walks the transcript: every received command, image and reply at the rate then in force.
Ideal idealFromTranscript(const std::string& transcript)
{
    Ideal ideal;
    double baud = 115200;
    std::istringstream in(transcript);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double t;
        char direction;
        fields >> t >> direction;
        std::string rest;
        std::getline(fields, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        size_t bytes = 0;
        if (direction == '!' && rest.rfind("baud ", 0) == 0) {
            baud = std::atof(rest.c_str() + 5);
            continue;
        }
        if (direction == '<' && rest.rfind("image ", 0) == 0) {
            bytes = std::strtoul(rest.c_str() + 6, nullptr, 10);
            ideal.programSeconds += kProgramMsPerKb * double(bytes) / 1024.0 / 1000.0;
        } else if ((direction == '<' || direction == '>') && !rest.empty() && rest[0] == '"') {
            bytes = quotedLength(rest);
            if (direction == '<' && (rest == "\"er512 \"" || rest == "\"er512\""))
                ideal.eraseSeconds += kEraseChipMs / 1000.0;
        }
        ideal.bytes += bytes;
        ideal.wireSeconds += double(bytes) * 10.0 / baud;
    }
    return ideal;
}

int runSleetwick(const std::string& folder, const std::string& link, const std::vector<std::string>& args)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        setenv("SLEETWICK_EXTRA_PORTS", link.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(SLEETWICK_BIN));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(SLEETWICK_BIN, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main()
{
    chipsim::ChipSim sim({"--wire", "--erase-chip-ms", "1000", "--program-ms-per-kb", "3"});
    const std::string folder = sim.folder();
    const std::string image = folder + "/bench-image.hex";
    std::ofstream(image) << mkimage::toIntelHex(mkimage::makeSegments({{0x1FFF4800, 0x40000}}, 3));

    // Start-up alone (window built, help printed), part of the overhead below.
    const auto helpStart = std::chrono::steady_clock::now();
    runSleetwick(folder, sim.link(), {"-h"});
    const double startup = std::chrono::duration<double>(std::chrono::steady_clock::now() - helpStart).count();

    const auto start = std::chrono::steady_clock::now();
    const int code = runSleetwick(folder, sim.link(),
                                  {"-P", sim.link(), "-u", "1500000", "-R", "1FFF4800", "-m", "112233445566", "-k",
                                   "00112233445566778899AABBCCDDEEFF", "-w", image});
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Ideal ideal = idealFromTranscript(sim.transcript());
    const double idealTotal = ideal.wireSeconds + ideal.eraseSeconds + ideal.programSeconds;

    std::printf("console station run (256 KiB image, 1500000 baud, chipsim --wire)\n");
    std::printf("  exit code            %d\n", code);
    std::printf("  bytes on the wire    %zu\n", ideal.bytes);
    std::printf("  ideal: wire %.3f s + erase %.3f s + program %.3f s = %.3f s\n", ideal.wireSeconds,
                ideal.eraseSeconds, ideal.programSeconds, idealTotal);
    std::printf("  wall time            %.3f s (of which program start-up about %.3f s)\n", wall, startup);
    std::printf("  ratio wall / ideal   %.3f (aim <= 1.15)\n", wall / idealTotal);
    const Turnaround turn = turnaroundFromTranscript(sim.transcript());
    std::printf("  tool turnaround      %.3f s over %d reply-to-command gaps (largest %.3f s before %s)\n",
                turn.total, turn.count, turn.largest, turn.largestBefore.c_str());
    return code == 0 ? 0 : 1;
}
