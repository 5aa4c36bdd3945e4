#pragma once

namespace vexal {

struct TDConvBlockPrivate;

// One input, several FIR outputs over one shared circular history.
class TDConvBlock {
public:
    TDConvBlock(int numchout, int size);
    ~TDConvBlock();
    TDConvBlock(const TDConvBlock&) = delete;
    TDConvBlock& operator=(const TDConvBlock&) = delete;

    // Output chidx gets the first min(count, size) taps, zeros after them.
    void setFilter(int chidx, const float* taps, int count);
    // Pushes x and writes numchout outputs; tap 0 weights the newest sample.
    void process(float x, float* out);

private:
    TDConvBlockPrivate* pp;
};

}  // namespace vexal
