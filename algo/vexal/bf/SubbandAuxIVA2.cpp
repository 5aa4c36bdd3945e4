/*
 * Separates two microphones over 160 subband bins with multi-tap filters that are relearned a few
 * bins at a time. process() mixes the block with the filters as they stand, derives one weight per
 * output from recent output energy, then updates the cores at the cursor from the input histories
 * and copies their taps into the mixer. A block's output therefore does not reflect its own
 * learning.
 */
#include "vexal/bf/SubbandAuxIVA2.h"

#include "vexal/bf/SubbandAuxIVACore.h"
#include "vexal/blas/BLAS.h"
#include "vexal/transform/BlockMixer.h"
#include "vexal/transform/FFTWrapper.h"
#include "vexal/util/Assert.h"

#include <cmath>
#include <vector>

namespace vexal {
namespace bf {

using transform::FFTWrapper;
using transform::BlockMixer;
using transform::sqrtHannWindow;

namespace {

const int kBins = 160;
const int kLookahead = 4;
// Sixteen blocks make one full sweep of the 160 bins.
const int kBinsPerBlock = 10;

}  // namespace

struct SubbandAuxIVA2Private {
    int L;
    ComplexMatrix histories[2];
    ComplexVector sequences[2];
    Vector outpowers[2];
    int outpos = 0;
    Vector window;
    FFTWrapper fft2;
    std::vector<SubbandAuxIVACore*> cores;
    BlockMixer mixer;
    int cursor = 0;
    ComplexVector rowView;

    explicit SubbandAuxIVA2Private(int fftsize)
        : L(fftsize), histories{ComplexMatrix(L, kBins), ComplexMatrix(L, kBins)},
          sequences{ComplexVector(L), ComplexVector(L)}, outpowers{Vector(L / 2), Vector(L / 2)}, window(L),
          fft2(L), mixer(2, 2, kBins, L / 2 + kLookahead), rowView(kBins, true)
    {
        sqrtHannWindow(&window);
        // The cores keep pointers to window and fft2, so this struct must stay in place and
        // outlive them.
        for (int b = 0; b < kBins; ++b)
            cores.push_back(new SubbandAuxIVACore(&window, &fft2));
        // A single unit tap at kLookahead passes each microphone to its own output four blocks
        // late, which is the figure delay() reports.
        for (int k = 0; k < 2; ++k)
            for (int b = 0; b < kBins; ++b)
                mixer.filter(k, k)->set(kLookahead, b, 1.0f, 0.0f);
    }

    ~SubbandAuxIVA2Private()
    {
        for (SubbandAuxIVACore* c : cores)
            delete c;
    }
};

SubbandAuxIVA2::SubbandAuxIVA2(int fftsize, bool)
{
    // The lower bound keeps L / 2 + kLookahead taps within the L points of a core's filter; at 8
    // both are 8.
    VEXAL_ASSERT(fftsize >= 2 * kLookahead && FFTWrapper::isPowOf2(fftsize));
    pp = new SubbandAuxIVA2Private(fftsize);
}

SubbandAuxIVA2::~SubbandAuxIVA2()
{
    delete pp;
}

int SubbandAuxIVA2::numMics() const
{
    return 2;
}

int SubbandAuxIVA2::numOuts() const
{
    return 2;
}

int SubbandAuxIVA2::numBins() const
{
    return kBins;
}

int SubbandAuxIVA2::delay() const
{
    return kLookahead;
}

void SubbandAuxIVA2::lock(int, const float*) {}

void SubbandAuxIVA2::unlock(int) {}

float SubbandAuxIVA2::look(int) const
{
    return 0.0f;
}

void SubbandAuxIVA2::setLook(int, float) {}

void SubbandAuxIVA2::process(const ComplexMatrix* in, ComplexMatrix* out)
{
    SubbandAuxIVA2Private& d = *pp;
    d.mixer.mix(in, out);
    const int ring = d.L / 2;
    for (int k = 0; k < 2; ++k) {
        const_cast<ComplexMatrix*>(out)->viewRow(k, &d.rowView);
        // The ring holds the power of the last L / 2 blocks, 16 for a transform of 32, so the
        // weights follow recent energy instead of a single block.
        d.outpowers[k].set(d.outpos, BLAS::power(&d.rowView));
    }
    d.outpos = (d.outpos + 1) % ring;
    for (int k = 0; k < 2; ++k) {
        const_cast<ComplexMatrix*>(in)->viewRow(k, &d.rowView);
        d.histories[k].pushRowBack(&d.rowView);
    }
    float phi[2];
    for (int k = 0; k < 2; ++k) {
        float s = BLAS::sum(&d.outpowers[k]);
        if (s < 0.0f)
            s = 0.0f;
        // The 0.01 keeps the power finite in silence, where the weight is about 63.
        phi[k] = static_cast<float>(std::pow(static_cast<double>(s) + 0.01, -0.9));
    }
    const int taps = d.L / 2 + kLookahead;
    for (int i = 0; i < kBinsPerBlock; ++i) {
        const int b = d.cursor;
        // The columns are copied out afresh for each bin because update() windows its arguments in
        // place; the histories must stay unwindowed.
        d.histories[0].getColumn(b, &d.sequences[0]);
        d.histories[1].getColumn(b, &d.sequences[1]);
        d.cores[b]->update(&d.sequences[0], &d.sequences[1], 0.99f, phi[0], phi[1], 0.00001f);
        for (int h = 0; h < 2; ++h)
            for (int l = 0; l < 2; ++l) {
                const ComplexVector* f = d.cores[b]->filter(h, l);
                // Copies the last taps points of the core's filter, whose lag zero sits at L / 2.
                // With L = 32 there are 20 taps read from index 12 on, so index 16 lands on tap 4,
                // the lookahead.
                for (int c = 0; c < taps; ++c)
                    d.mixer.filter(h, l)->set(c, b, f->get(d.L + c - taps));
            }
        d.cursor = (d.cursor + 1) % kBins;
    }
}

ComplexTensor3* SubbandAuxIVA2::sslData()
{
    // There is no steering data here, so callers have to accept null.
    return nullptr;
}

void SubbandAuxIVA2::save(std::ostream&) const {}

void SubbandAuxIVA2::load(std::istream&) {}

}  // namespace bf
}  // namespace vexal
