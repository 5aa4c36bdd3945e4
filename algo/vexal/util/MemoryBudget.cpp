/*
 * Compares an estimated state size with the budget and raises an error that names the settings
 * when it is larger.
 */
#include "vexal/util/MemoryBudget.h"

#include "vexal/util/Error.h"

#include <cstdarg>
#include <cstdio>

namespace vexal {

void requireStateBudget(double bytes, const char* prefix, const char* settings, ...)
{
    if (bytes <= kMaxStateBytes)
        return;
    // The settings are formatted here first, cut to 499 characters, because raiseError takes plain
    // arguments and not a va_list.
    char text[500];
    va_list args;
    va_start(args, settings);
    std::vsnprintf(text, sizeof text, settings, args);
    va_end(args);
    raiseError(prefix, "%s, %.0f MB of state, at most %.0f MB", text, megabytesOf(bytes), megabytesOf(kMaxStateBytes));
}

}  // namespace vexal
