#pragma once

// A scratch file for readers that take a path: each input is written over it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzzing {

class ScratchFile {
public:
    explicit ScratchFile(const char* stem)
    {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "-XXXXXX";
        fd_ = mkstemp(&path_[0]);
        if (fd_ < 0) {
            std::perror("mkstemp");
            std::abort();
        }
    }
    ~ScratchFile()
    {
        close(fd_);
        unlink(path_.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Replaces the file's content; returns its path.
    const char* write(const uint8_t* data, size_t size)
    {
        if (ftruncate(fd_, 0) != 0 || pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) {
            std::perror("scratch file");
            std::abort();
        }
        return path_.c_str();
    }

private:
    std::string path_;
    int fd_;
};

}  // namespace fuzzing
