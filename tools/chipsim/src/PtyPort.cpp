/*
 * Owns the master side of a pseudo-terminal and keeps a symbolic link pointing at its slave. open
 * may be called again to swap in a new pty: it prepares and publishes the new one before it closes
 * the old, so a failure leaves the old descriptor open.
 */
#include "PtyPort.h"

#include "PtySpeed.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace chipsim {

PtyPort::~PtyPort()
{
    close();
}

bool PtyPort::open(uint32_t baud, std::string* error)
{
    // The old pty stays open until the new one exists, so the new one gets another name.
    int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        *error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    const char* name = ptsname(fd);
    if (!name || !setPtyRaw(fd, baud)) {
        *error = "cannot set up the pseudo-terminal";
        ::close(fd);
        return false;
    }
    // ptsname returns a static buffer, so the name is copied.
    slave_ = name;
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(link_).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    // symlink cannot replace an existing path but rename can, so the link is made aside and moved
    // over the old one, and readers never find it absent.
    std::string tmp = link_ + ".new";
    ::unlink(tmp.c_str());
    if (::symlink(slave_.c_str(), tmp.c_str()) != 0 || ::rename(tmp.c_str(), link_.c_str()) != 0) {
        *error = "cannot publish " + link_ + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        ::close(fd);
        return false;
    }
    close();
    fd_ = fd;
    return true;
}

void PtyPort::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting to -1 makes a repeated close harmless.
    fd_ = -1;
}

void PtyPort::unpublish()
{
    char target[256];
    // readlink adds no terminator, so n sets the length; a negative n means no link is there.
    ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
    // Only our own link goes: another instance may have taken the path since.
    if (n > 0 && std::string(target, size_t(n)) == slave_)
        ::unlink(link_.c_str());
}

} // namespace chipsim
