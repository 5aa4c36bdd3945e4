#pragma once

namespace vexal {
namespace aec {

// Longest echo filter, in blocks, that a configuration may ask of a canceller
// (1 s at the smallest block size): longer ones only allocate without end.
constexpr int kMaxFilterBlocks = 100;

// Refuses (with the class's error prefix) a filter length below 0 or above
// kMaxFilterBlocks.
void checkFilterLength(const char* prefix, int aflen);

}  // namespace aec
}  // namespace vexal

namespace vexal {
class ComplexMatrix;
namespace aec {

// Where a residual is larger than the microphone (in |re| + |im|), the
// microphone value is kept instead.
void guardOutput(const ComplexMatrix* mic, ComplexMatrix* nearend);

}  // namespace aec
}  // namespace vexal
