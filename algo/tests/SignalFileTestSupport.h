#pragma once

// Helpers shared by the signal-file tests: scratch paths, whole-file reads, raised texts
// and running sox.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace sio_test {

// Removes the scratch files a test was handed when that test ends, passed or failed.
class ScratchFiles : public ::testing::EmptyTestEventListener {
public:
    static ScratchFiles& instance()
    {
        static ScratchFiles* files = [] {
            auto* f = new ScratchFiles;
            ::testing::UnitTest::GetInstance()->listeners().Append(f);  // gtest owns it
            return f;
        }();
        return *files;
    }
    void add(const std::string& path) { paths_.push_back(path); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::error_code ec;
        for (const std::string& path : paths_)
            std::filesystem::remove_all(path, ec);  // some tests make a folder there
        paths_.clear();
    }

private:
    std::vector<std::string> paths_;
};

// Registered before the tests run, so that no listener is added while one is running.
inline const bool scratchFilesListening = (ScratchFiles::instance(), true);

// A fresh path in the test's scratch folder, unique per test and name; removed when the
// test ends.
inline std::string scratchPath(const std::string& name)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string tag = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : tag) {
        if (c == '/')
            c = '_';
    }
    const std::string path = ::testing::TempDir() + "sio_" + std::to_string(getpid()) + "_" + tag + "_" + name;
    std::remove(path.c_str());
    ScratchFiles::instance().add(path);
    return path;
}

inline std::vector<unsigned char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t le32(const std::vector<unsigned char>& b, size_t at)
{
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (static_cast<uint32_t>(b.at(at + 3)) << 24);
}

inline uint32_t le16(const std::vector<unsigned char>& b, size_t at)
{
    return b.at(at) | (b.at(at + 1) << 8);
}

// The text the engine raised while running f, or "(nothing raised)".
inline std::string raisedText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const char* text) {
        return text;
    }
    return "(nothing raised)";
}

// Standard output of a shell command (stderr discarded).
inline std::string runCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// The file's samples as sox decodes them, as 32-bit signed integers.
inline std::vector<int32_t> soxInt32(const std::string& path)
{
    const std::string raw = runCommand("sox '" + path + "' -t raw -e signed-integer -b 32 -L -");
    std::vector<int32_t> v(raw.size() / 4);
    std::memcpy(v.data(), raw.data(), v.size() * 4);
    return v;
}

// The file's samples as sox decodes them, as 32-bit floats.
inline std::vector<float> soxFloat32(const std::string& path)
{
    const std::string raw = runCommand("sox '" + path + "' -t raw -e floating-point -b 32 -L -");
    std::vector<float> v(raw.size() / 4);
    std::memcpy(v.data(), raw.data(), v.size() * 4);
    return v;
}

// A deterministic test signal: a different tone per channel, a few full-scale and
// out-of-range samples to exercise clipping.
inline std::vector<float> testSignal(int frames, int channels)
{
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    uint32_t seed = 12345;
    for (int n = 0; n < frames; n++) {
        for (int c = 0; c < channels; c++) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            v[static_cast<size_t>(n) * channels + c] = 0.6f * noise + 0.3f * ((n * (c + 1)) % 7 - 3) / 3.0f;
        }
    }
    if (frames > 3) {
        v[0] = 1.0f;
        v[static_cast<size_t>(channels)] = -1.0f;
        v[static_cast<size_t>(2 * channels)] = 1.5f;
        v[static_cast<size_t>(3 * channels)] = -1.5f;
    }
    return v;
}

}  // namespace sio_test
