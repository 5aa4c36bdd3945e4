#pragma once

namespace vexal {
namespace transform {

// The fixed-size transform cores come in two builds of the same source: SSE2,
// and the AVX encoding of the same operations (no FMA), which gives the same
// results bit for bit. The AVX build runs where the processor has it.
bool avxAvailable();
// Process-wide; asking for AVX where it is missing keeps SSE2.
void useAvx(bool on);
bool avxInUse();

}  // namespace transform
}  // namespace vexal

// Marks the AVX build of a function (GCC and clang); x86 only.
#if defined(__x86_64__) || defined(__i386__)
#define VEXAL_AVX_BUILD 1
#define VEXAL_TARGET_AVX __attribute__((target("avx")))
#else
#define VEXAL_AVX_BUILD 0
#endif
