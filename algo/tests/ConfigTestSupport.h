#pragma once

#include "vexal/Params.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace testsupport {

// A configuration record read from the given key = value text through a
// temporary file, which is removed again at once.
inline std::unique_ptr<vexal::Params> paramsFrom(const std::string& text)
{
    char name[] = "/tmp/vexal_conf_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return nullptr;
    const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    std::unique_ptr<vexal::Params> params;
    try {
        if (written == static_cast<ssize_t>(text.size()))
            params.reset(new vexal::Params(name));
    } catch (...) {
        std::remove(name);
        throw;
    }
    std::remove(name);
    return params;
}

// Runs a construction and returns the engine's error text, or "" when it succeeded.
template <typename Build>
std::string errorOf(Build build)
{
    try {
        build();
    } catch (const char* message) {
        return message;
    }
    return "";
}

}  // namespace testsupport
