/*
 * Writes error text into one static buffer, cut to 999 characters, and throws a pointer to it,
 * which a handler must not free.
 */
#include "vexal/util/Error.h"

#include <cstdarg>
#include <cstdio>

namespace vexal {

namespace {
constexpr int kErrorBufferSize = 1000;
char errorBuffer[kErrorBufferSize];
}  // namespace

void raiseError(const char* prefix, const char* format, ...)
{
    int used = std::snprintf(errorBuffer, kErrorBufferSize, "%s: ", prefix);
    if (used < 0)
        used = 0;
    // snprintf returns the length it wanted, not what it stored; the clamp leaves room for at
    // least the terminator.
    if (used > kErrorBufferSize - 1)
        used = kErrorBufferSize - 1;

    va_list args;
    va_start(args, format);
    std::vsnprintf(errorBuffer + used, kErrorBufferSize - used, format, args);
    va_end(args);

    throw static_cast<char*>(errorBuffer);
}

void raiseText(const char* text)
{
    // Text may already be the buffer itself, and snprintf must not copy between overlapping
    // strings.
    if (text != errorBuffer)
        std::snprintf(errorBuffer, kErrorBufferSize, "%s", text);
    throw static_cast<char*>(errorBuffer);
}

}  // namespace vexal
