/*
 * Filters interleaved samples with a third-order recursion, keeping a short ring of past inputs
 * and outputs for each channel. The rings persist between calls, so consecutive blocks are
 * filtered as one continuous signal and must arrive in order. Power 0 selects no coefficient set
 * and turns the filter into a plain copy.
 */
#include "vexal/mode/HPF.h"

#include "vexal/blas/Matrix.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

#include <cstring>

namespace vexal {
namespace mode {

namespace {

// b0 and a1..a3 of each set; b1 = -3 b0, b2 = 3 b0, b3 = -b0.
struct HPFCoefficients {
    // The b terms sum to zero, so a constant input contributes nothing once the input ring has
    // filled with it. The a terms are subtracted, with the leading output coefficient taken as 1.
    float b0, b1, b2, b3, a1, a2, a3;
};

const HPFCoefficients kSets[10] = {
    {0.98055625f, -2.94166875f, 2.94166875f, -0.98055625f, -2.96073079f, 2.92222881f, -0.961490571f},
    {0.970976055f, -2.9129281f, 2.9129281f, -0.970976055f, -2.94109726f, 2.88391662f, -0.942794442f},
    {0.961488724f, -2.88446617f, 2.88446617f, -0.961488724f, -2.92146516f, 2.84598398f, -0.92446059f},
    {0.952093244f, -2.85627961f, 2.85627961f, -0.952093244f, -2.90183496f, 2.80842924f, -0.906481504f},
    {0.942788422f, -2.82836533f, 2.82836533f, -0.942788422f, -2.88220716f, 2.77125025f, -0.888850033f},
    {0.933573246f, -2.80071974f, 2.80071974f, -0.933573246f, -2.86258221f, 2.73444462f, -0.871558964f},
    {0.924446583f, -2.77333975f, 2.77333975f, -0.924446583f, -2.8429606f, 2.69801044f, -0.854601443f},
    {0.91540736f, -2.74622226f, 2.74622226f, -0.91540736f, -2.82334256f, 2.66194582f, -0.837970674f},
    {0.906454623f, -2.71936393f, 2.71936393f, -0.906454623f, -2.80372858f, 2.62624836f, -0.821659982f},
    {0.897587299f, -2.6927619f, 2.6927619f, -0.897587299f, -2.78411937f, 2.59091616f, -0.80566299f},
};

}  // namespace

struct HPFPrivate {
    int numchs;
    const HPFCoefficients* set;  // null: pass-through
    // Four columns hold the current input and the three before it; the output ring needs only
    // three, as the current output is still being computed.
    Matrix* xhist;               // numchs x 4 ring
    int xpos;
    Matrix* yhist;               // numchs x 3 ring
    int ypos;
};

HPF::HPF(int numchs, int hpfPower)
{
    VEXAL_ASSERT(numchs > 0);
    if (hpfPower < 0 || hpfPower > 10)
        raiseError("vexal, HPF", "Unsupported hpf_power: %d\n", hpfPower);
    pp = new HPFPrivate;
    pp->numchs = numchs;
    // Powers count from 1 and table rows from 0, so power 10 picks the last row, index 9.
    pp->set = hpfPower == 0 ? nullptr : &kSets[hpfPower - 1];
    pp->xhist = new Matrix(numchs, 4);
    pp->xpos = 0;
    pp->yhist = new Matrix(numchs, 3);
    pp->ypos = 0;
}

HPF::~HPF()
{
    delete pp->xhist;
    delete pp->yhist;
    delete pp;
}

void HPF::process(const float* in, float* out, int numframes)
{
    const int numchs = pp->numchs;
    if (!pp->set) {
        // With in and out the same there is nothing to move; memmove also allows a partial
        // overlap.
        if (out != in)
            std::memmove(out, in, sizeof(float) * static_cast<size_t>(numframes) * numchs);
        return;
    }
    const HPFCoefficients& k = *pp->set;
    const float b[4] = {k.b0, k.b1, k.b2, k.b3};
    const float a[3] = {k.a1, k.a2, k.a3};
    float** xh = pp->xhist->data();
    float** yh = pp->yhist->data();
    for (int i = 0; i < numframes; ++i) {
        const size_t base = static_cast<size_t>(i) * numchs;
        const int xpos = pp->xpos;
        const int ypos = pp->ypos;
        for (int c = 0; c < numchs; ++c) {
            // The input is saved before the output is written, which is what lets out be in.
            xh[c][xpos] = in[base + c];
            float s = 0.0f;
            for (int j = 0; j < 4; ++j)
                s = s + b[j] * xh[c][(xpos - j + 4) % 4];
            float t = 0.0f;
            for (int j = 1; j <= 3; ++j)
                t = t + a[j - 1] * yh[c][(ypos - j + 3) % 3];
            const float y = s - t;
            out[base + c] = y;
            yh[c][ypos] = y;
        }
        // Channels share one position per ring, so it moves on only after every channel of the
        // frame is done.
        pp->xpos = (xpos + 1) % 4;
        pp->ypos = (ypos + 1) % 3;
    }
}

}  // namespace mode
}  // namespace vexal
