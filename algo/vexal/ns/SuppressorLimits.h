#pragma once

namespace vexal {
namespace ns {

// Longest filter, in blocks, that a configuration may ask of a suppressor
// whose statistics grow with its square.
constexpr int kMaxSuppressorBlocks = 100;

// Refuses (with the class's error prefix) a filter length below 0 or above
// maxBlocks, and a negative or unordered Wiener parameter.
void checkSuppressorSettings(const char* prefix, int flen, int maxBlocks, float beta);

// Refuses (with the class's error prefix) a filter length whose state, bytes,
// would pass the engine's budget; the statistics grow with channels x flen^2.
void checkSuppressorState(const char* prefix, int numchs, int numbins, int flen, double bytes);

}  // namespace ns
}  // namespace vexal
