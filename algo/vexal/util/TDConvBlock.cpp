/*
 * Filters one sample at a time through several FIR filters that share one input history. The
 * history starts at zero and is circular, so a new sample replaces the oldest one and nothing is
 * shifted. Changing a filter leaves the history alone, so the new taps apply to past samples from
 * the next process call.
 */
#include "vexal/util/TDConvBlock.h"

#include "vexal/util/Assert.h"

#include <cstddef>

namespace vexal {

struct TDConvBlockPrivate {
    int numchout;
    int size;
    float* filters;  // numchout x size taps
    float* history;  // size samples, circular
    int pos;         // history index written next
};

TDConvBlock::TDConvBlock(int numchout, int size)
{
    VEXAL_ASSERT(numchout>0);
    VEXAL_ASSERT(size>0);
    pp = new TDConvBlockPrivate;
    pp->numchout = numchout;
    pp->size = size;
    pp->filters = new float[static_cast<size_t>(numchout) * size]();
    pp->history = new float[size]();
    pp->pos = 0;
}

TDConvBlock::~TDConvBlock()
{
    delete[] pp->filters;
    delete[] pp->history;
    delete pp;
}

void TDConvBlock::setFilter(int chidx, const float* taps, int count)
{
    VEXAL_ASSERT(chidx>=0&&chidx<pp->numchout);
    float* f = pp->filters + static_cast<size_t>(chidx) * pp->size;
    for (int j = 0; j < pp->size; ++j)
        f[j] = j < count ? taps[j] : 0.0f;
}

void TDConvBlock::process(float x, float* out)
{
    const int size = pp->size;
    const int pos = pp->pos;
    const float* h = pp->history;
    // The sample is stored before the sums so that tap 0 sees it.
    pp->history[pos] = x;
    for (int i = 0; i < pp->numchout; ++i) {
        const float* f = pp->filters + static_cast<size_t>(i) * size;
        float sum = 0.0f;
        // Tap j meets history[pos - j], wrapping below 0; two runs avoid the test.
        int j = 0;
        // With size 4 and pos 1, this run pairs history 1, 0 with taps 0, 1, and the next pairs
        // history 3, 2 with taps 2, 3.
        for (int k = pos; k >= 0; --k, ++j)
            sum = h[k] * f[j] + sum;
        for (int k = size - 1; k > pos; --k, ++j)
            sum = h[k] * f[j] + sum;
        out[i] = sum;
    }
    pp->pos = pos + 1 == size ? 0 : pos + 1;
}

}  // namespace vexal
