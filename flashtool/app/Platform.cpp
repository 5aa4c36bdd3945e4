#include "app/Platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <sys/resource.h>
#endif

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

}  // namespace platform
