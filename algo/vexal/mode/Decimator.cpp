/*
 * Low-pass filters each interleaved channel and keeps every second or third frame, or copies the
 * input when it is already at 16 kHz. Each channel has its own filter, while one phase counter is
 * shared, so the channels stay aligned. Filters and counter persist between calls, which lets a
 * stream be fed in blocks of any length.
 */
#include "vexal/mode/Decimator.h"

#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"
#include "vexal/util/TDConvBlock.h"

#include <cstring>

namespace vexal {
namespace mode {

namespace {

const int kTaps = 31;

// First half of the symmetric low-pass filters (centre tap last).
const float kHalf32k[16] = {
    -0.00170039688f, 0.0f, 0.00293733156f, 0.0f, -0.00673009129f, 0.0f, 0.014093888f, 0.0f,
    -0.0267850365f, 0.0f, 0.0490989611f, 0.0f, -0.0969383344f, 0.0f, 0.315619558f, 0.500808239f};
const float kHalf48k[16] = {
    0.0f, 0.00176929997f, 0.00253417762f, 0.0f, -0.00580637436f, -0.00852702092f, 0.0f,
    0.0169136524f, 0.0231087431f, 0.0f, -0.0423600413f, -0.0583000742f, 0.0f, 0.132063061f,
    0.272300214f, 0.33260873f};

}  // namespace

struct DecimatorPrivate {
    int numchs;
    int decfactor;
    int phase;
    TDConvBlock** filters;
    float* latest;
};

Decimator::Decimator(int numchs, int fsin)
{
    VEXAL_ASSERT(numchs > 0);
    const float* half = nullptr;
    int factor = 1;
    if (fsin == 32000) {
        factor = 2;
        half = kHalf32k;
    } else if (fsin == 48000) {
        factor = 3;
        half = kHalf48k;
    } else if (fsin != 16000) {
        raiseError("vexal, Decimator", "Unsupported input sampling rate: %d, required: 16000, 32000, or 48000",
                   fsin);
    }
    // The 16 stored values are mirrored around index 15: k = 0 fills taps 0 and 30, and k = 15
    // writes the centre twice with the same value. The full set sums to 1, so a constant level is
    // kept.
    float taps[kTaps] = {};
    if (half) {
        for (int k = 0; k < 16; ++k) {
            taps[k] = half[k];
            taps[kTaps - 1 - k] = half[k];
        }
    }
    pp = new DecimatorPrivate;
    pp->numchs = numchs;
    pp->decfactor = factor;
    pp->phase = 0;
    pp->filters = new TDConvBlock*[numchs];
    for (int c = 0; c < numchs; ++c) {
        pp->filters[c] = new TDConvBlock(1, kTaps);
        if (half)
            pp->filters[c]->setFilter(0, taps, kTaps);
    }
    pp->latest = new float[numchs]();
}

Decimator::~Decimator()
{
    for (int c = 0; c < pp->numchs; ++c)
        delete pp->filters[c];
    delete[] pp->filters;
    delete[] pp->latest;
    delete pp;
}

int Decimator::numChannels() const
{
    return pp->numchs;
}

int Decimator::decimationFactor() const
{
    return pp->decfactor;
}

void Decimator::process(const float* in, float* out, int numframes)
{
    const int numchs = pp->numchs;
    // At 16 kHz the filters are neither set nor run. memmove allows the two buffers to overlap.
    if (pp->decfactor == 1) {
        if (out != in)
            std::memmove(out, in, sizeof(float) * static_cast<size_t>(numframes) * numchs);
        return;
    }
    // Output frame m is written after input frame m * factor was read, so in place is safe.
    float* dst = out;
    for (int i = 0; i < numframes; ++i) {
        const float* frame = in + static_cast<size_t>(i) * numchs;
        // Every input frame has to go through the filters, even those whose result is dropped, or
        // their history would have gaps.
        for (int c = 0; c < numchs; ++c)
            pp->filters[c]->process(frame[c], &pp->latest[c]);
        // Ten frames at factor 3 give outputs after frames 3, 6 and 9 and leave phase at 1, so the
        // next call writes its first output after two more frames.
        if (++pp->phase == pp->decfactor) {
            std::memcpy(dst, pp->latest, sizeof(float) * numchs);
            dst += numchs;
            pp->phase = 0;
        }
    }
}

}  // namespace mode
}  // namespace vexal
