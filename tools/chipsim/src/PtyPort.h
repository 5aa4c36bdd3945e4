#pragma once

#include <cstdint>
#include <string>

namespace chipsim {

// The master end of a pseudo-terminal whose slave is published as a symbolic link.
class PtyPort {
public:
    explicit PtyPort(std::string link) : link_(std::move(link)) {}
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // Creates a fresh pty (then closes any previous one) and points the link at it atomically.
    bool open(uint32_t baud, std::string* error);
    void close();
    void unpublish();

    int fd() const { return fd_; }
    const std::string& slavePath() const { return slave_; }
    const std::string& link() const { return link_; }

private:
    std::string link_;
    std::string slave_;
    int fd_ = -1;
};

} // namespace chipsim
