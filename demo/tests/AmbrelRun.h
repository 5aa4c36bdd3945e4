#pragma once

// Runs the Ambrel program with arguments and collects its streams and exit code,
// plus small helpers to write configurations and recordings.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ambreltest {

struct RunResult {
    int exitCode;  // as the shell sees it (0..255)
    std::string out;
    std::string err;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A scratch folder removed at the end of the test.
class TempDir {
public:
    TempDir()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/ambrel_test_XXXXXX";
        if (!mkdtemp(name.data())) {
            // Never fall back to a shared folder: the destructor removes what it names.
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = name;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        if (ec)
            std::fprintf(stderr, "could not remove %s: %s\n", path_.c_str(), ec.message().c_str());
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const std::string& text) const
    {
        std::ofstream f(file(name), std::ios::binary);
        f << text;
        return file(name);
    }

private:
    std::string path_;
};

inline RunResult runAmbrel(const std::vector<std::string>& args, const TempDir& dir)
{
    const std::string outPath = dir.file("stdout.txt");
    const std::string errPath = dir.file("stderr.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(AMBREL_BIN));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(AMBREL_BIN, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

// Headerless little-endian 16-bit samples.
inline void writePcm16(const std::string& path, const std::vector<float>& samples)
{
    std::ofstream f(path, std::ios::binary);
    for (float x : samples) {
        long v = std::lround(x * 32768.0f);
        if (v > 32767)
            v = 32767;
        if (v < -32768)
            v = -32768;
        const int16_t s = static_cast<int16_t>(v);
        f.put(static_cast<char>(s & 0xff));
        f.put(static_cast<char>((s >> 8) & 0xff));
    }
}

inline std::vector<float> readPcm16(const std::string& path)
{
    const std::string bytes = readFile(path);
    std::vector<float> x(bytes.size() / 2);
    for (size_t i = 0; i < x.size(); ++i) {
        const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                               (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
        x[i] = s / 32768.0f;
    }
    return x;
}

// Seeded band-limited noise plus a tone on channel 0 of numchs; the other
// channels carry scaled, independent noise.
inline std::vector<float> recording(int frames, int numchs, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> x(static_cast<size_t>(frames) * numchs);
    std::vector<float> prev(numchs, 0.0f);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < numchs; ++c) {
            const float v = 0.5f * prev[c] + noise(gen);
            prev[c] = v;
            x[static_cast<size_t>(i) * numchs + c] =
                v + (c == 0 ? 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 700.0 * i / 16000.0)) : 0.0f);
        }
    }
    return x;
}

// Every stage passed through, no fade-in, no high-pass: the chain only delays.
inline std::string passThroughConf(const std::string& extra = "")
{
    return "nummics = 2\nnumrefs = 1\nnumouts = 1\nhpf_power = 0\ninit_time = 0\n"
           "aec_algorithm = 0\nagc_algorithm = 0\n" + extra;
}

}  // namespace ambreltest
