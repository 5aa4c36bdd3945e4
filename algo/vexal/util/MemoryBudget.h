#pragma once

#include <cmath>

namespace vexal {

// Most bytes of state that one length setting may make a stage build (a bench
// PC holds it); a length asking for more, or for sizes past an int, is refused
// before anything is allocated. Estimates are doubles: they must not overflow.
constexpr double kMaxStateBytes = 1024.0 * 1024.0 * 1024.0;

// Most bytes one archive record may hold in memory.
constexpr long long kMaxRecordBytes = 256LL << 20;

// Whole megabytes, rounded up: a size just past the budget does not print as it.
constexpr long long megabytesOf(long long bytes)
{
    return (bytes + (1LL << 20) - 1) >> 20;
}

inline double megabytesOf(double bytes)
{
    return std::ceil(bytes / (1024.0 * 1024.0));
}

// Elements a container stores for n values: rows, vectors and fibers are kept
// in zero-filled groups of four.
inline double paddedCount(double n)
{
    return std::ceil(n / 4.0) * 4.0;
}

// Refuses a state of bytes past the budget, before anything is allocated:
// "<prefix>: <settings>, N MB of state, at most 1024 MB", where settings names
// the keys in play and their values.
void requireStateBudget(double bytes, const char* prefix, const char* settings, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace vexal
