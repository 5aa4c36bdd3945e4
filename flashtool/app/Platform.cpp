#include "app/Platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <filesystem>
#include <sys/resource.h>
#endif

#include <cstdio>
#include <cstdlib>

namespace platform {

#ifndef _WIN32
const int kHighNice = -5;
#endif

bool raiseProcessPriority()
{
#ifdef _WIN32
    return SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS) != 0;
#else
    // A higher priority needs privileges; an unprivileged user keeps the default.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (errno != 0)
        return false;
    if (current <= kHighNice)
        return true;
    return setpriority(PRIO_PROCESS, 0, kHighNice) == 0;
#endif
}

void setConsoleTitle(const char* title)
{
#ifdef _WIN32
    SetConsoleTitleA(title);
#else
    // Standard output carries the station program's data: no terminal title sequence there.
    (void)title;
#endif
}

namespace {

bool isSet(const char* value)
{
    return value != nullptr && value[0] != '\0';
}

}  // namespace

QtPlatform chooseQtPlatform(int argc, const char* qpaPlatform, const char* display, const char* waylandDisplay)
{
    if (isSet(qpaPlatform))
        return QtPlatform::AsIs;
    // A console run shows nothing, so a display that is named but gone cannot stop it.
    if (argc > 1)
        return QtPlatform::Offscreen;
    return isSet(display) || isSet(waylandDisplay) ? QtPlatform::AsIs : QtPlatform::NoDisplay;
}

bool prepareQtPlatform(int argc)
{
#if defined(_WIN32) || defined(__APPLE__)
    // These systems have their own display, not one named by the environment.
    (void)argc;
    return true;
#else
    switch (chooseQtPlatform(argc, std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                             std::getenv("WAYLAND_DISPLAY"))) {
    case QtPlatform::AsIs:
        return true;
    case QtPlatform::Offscreen:
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return true;
    case QtPlatform::NoDisplay:
        break;
    }
    std::fputs("Sleetwick: no display for the window (DISPLAY and WAYLAND_DISPLAY are not set); "
               "start it on a desktop or name a platform in QT_QPA_PLATFORM\n",
               stderr);
    return false;
#endif
}

StartupRuntimeFolder::StartupRuntimeFolder(int argc)
{
#if defined(_WIN32) || defined(__APPLE__)
    (void)argc;
#else
    if (argc < 2 || isSet(std::getenv("XDG_RUNTIME_DIR")))
        return;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(isSet(tmp) ? tmp : "/tmp") + "/sleetwick-runtime-XXXXXX";
    // mkdtemp makes it 0700 and ours, as Qt wants a runtime folder.
    if (mkdtemp(pattern.data()) == nullptr)
        return;
    path_ = pattern;
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
#endif
}

StartupRuntimeFolder::~StartupRuntimeFolder()
{
    remove();
}

void StartupRuntimeFolder::remove()
{
#if !defined(_WIN32) && !defined(__APPLE__)
    if (path_.empty())
        return;
    unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
#endif
}

}  // namespace platform
