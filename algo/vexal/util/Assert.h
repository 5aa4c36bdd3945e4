#pragma once

// The engine's assertion: stays on in every build type. Prints the expression,
// the source path and the line, then ends the program.
namespace vexal {
[[noreturn]] void assertionFailed(const char* expr, const char* file, int line);
}

#define VEXAL_ASSERT(expr) \
    ((expr) ? static_cast<void>(0) : ::vexal::assertionFailed(#expr, __FILE__, __LINE__))
