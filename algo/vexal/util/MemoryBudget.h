#pragma once

namespace vexal {

// Most bytes that one setting may make a stage or a sink hold; settings that
// ask for more are refused before anything is allocated.
constexpr long long kMaxSettingBytes = 256LL << 20;

// Whole megabytes, rounded up: a size just past the budget does not print as it.
constexpr long long megabytesOf(long long bytes)
{
    return (bytes + (1LL << 20) - 1) >> 20;
}

}  // namespace vexal
