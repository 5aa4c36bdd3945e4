#pragma once

// Lane shuffle of a four-float vector (vector_size(16)) with constant indexes,
// in the form GCC and clang each compile.
#if defined(__clang__)
#define VEXAL_SHUFFLE4(v, a, b, c, d) __builtin_shufflevector((v), (v), a, b, c, d)
#else
#define VEXAL_SHUFFLE4(v, a, b, c, d) \
    __builtin_shuffle((v), (int __attribute__((vector_size(16)))){a, b, c, d})
#endif
