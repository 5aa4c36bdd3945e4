#pragma once

// Lane shuffles of four-float vectors (vector_size(16)) with constant indexes,
// in the form GCC and clang each compile: of one vector (indexes 0..3), and of
// two (indexes 0..3 the first, 4..7 the second).
#if defined(__clang__)
#define VEXAL_SHUFFLE4(v, a, b, c, d) __builtin_shufflevector((v), (v), a, b, c, d)
#define VEXAL_SHUFFLE4X2(v, w, a, b, c, d) __builtin_shufflevector((v), (w), a, b, c, d)
#else
#define VEXAL_SHUFFLE4(v, a, b, c, d) \
    __builtin_shuffle((v), (int __attribute__((vector_size(16)))){a, b, c, d})
#define VEXAL_SHUFFLE4X2(v, w, a, b, c, d) \
    __builtin_shuffle((v), (w), (int __attribute__((vector_size(16)))){a, b, c, d})
#endif
