#pragma once

namespace vexal {
namespace transform {

// Power-of-two sizes, for the transforms and the wrapper that holds them.
inline bool isPowOf2(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The smallest power of two not below n; 1 for n < 1.
inline int nextPowOf2(int n)
{
    if (isPowOf2(n)) {
        return n;
    }
    int bits = 0;
    for (unsigned v = static_cast<unsigned>(n); v != 0; v >>= 1) {
        ++bits;
    }
    return 1 << bits;
}

}  // namespace transform
}  // namespace vexal
