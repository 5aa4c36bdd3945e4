#pragma once

namespace vexal {

// Formats "<prefix>: <message>" into one process-wide 1000-byte buffer and throws
// its address as a char pointer. The text stays valid until the next raise.
[[noreturn]] void raiseError(const char* prefix, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Raises text unchanged, for a caller that caught a raise and had to clean up
// first (clean-up may raise again and overwrite the buffer).
[[noreturn]] void raiseText(const char* text);

}  // namespace vexal
