/*
 * Reports a failed check on stderr and aborts, flushing stdout first because abort need not write
 * out buffered text.
 */
#include "vexal/util/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace vexal {

void assertionFailed(const char* expr, const char* file, int line)
{
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace vexal
