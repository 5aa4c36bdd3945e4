/*
 * Scales delayed microphone spectra by a detector's per-bin probabilities. process() keeps enough
 * past blocks in a ring to pair each probability with the block it belongs to, so the detector
 * must have processed the same block before process() is called.
 */
#include "vexal/bf/MaskPF.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

#include <vector>

namespace vexal {
namespace bf {

// The ring matrices are owned here; the detector is borrowed and must outlive this object.
struct MaskPFPrivate {
    mode::VADAlgorithm* vad;
    int size;
    int pos;
    std::vector<ComplexMatrix*> ring;
};

MaskPF::MaskPF(mode::VADAlgorithm* vad) : pp(nullptr)
{
    // Output i is built from input row i.
    if (vad->numOuts() > vad->numMics())
        raiseError("vexal, MaskPF", "No. of outputs exceeds no. of mics: %d, %d", vad->numOuts(), vad->numMics());
    // One slot more than the delay, so that the current block and the one delay blocks back are
    // both held.
    pp = new MaskPFPrivate{vad, vad->delay() + 1, 0, {}};
    for (int i = 0; i < pp->size; ++i)
        pp->ring.push_back(new ComplexMatrix(vad->numMics(), vad->numBins()));
}

MaskPF::~MaskPF()
{
    for (ComplexMatrix* m : pp->ring)
        delete m;
    delete pp;
}

int MaskPF::numMics() const
{
    return pp->vad->numMics();
}

int MaskPF::numOuts() const
{
    return pp->vad->numOuts();
}

int MaskPF::numBins() const
{
    return pp->vad->numBins();
}

int MaskPF::delay() const
{
    return pp->vad->delay();
}

void MaskPF::lock(int, const float*) {}

void MaskPF::unlock(int) {}

float MaskPF::look(int) const
{
    return 0.0f;
}

void MaskPF::setLook(int, float) {}

void MaskPF::process(const ComplexMatrix* in, ComplexMatrix* out)
{
    VEXAL_ASSERT(in->numRows() == numMics() && in->numColumns() == numBins());
    VEXAL_ASSERT(out->numRows() == numOuts() && out->numColumns() == numBins());
    pp->ring[pp->pos]->copy(in);
    // After the step, pos names the oldest slot, which the next call overwrites. With a delay of
    // 2, writing slot 0 moves on to slot 1, written two calls ago; with no delay the single slot
    // is the current block.
    pp->pos = pp->pos + 1 == pp->size ? 0 : pp->pos + 1;
    const Complex* const* oldest = pp->ring[pp->pos]->data();
    Complex** dst = out->data();
    const int numouts = numOuts(), numbins = numBins();
    for (int i = 0; i < numouts; ++i)
        for (int k = 0; k < numbins; ++k) {
            const float p = pp->vad->binProb(i, k);
            dst[i][k].re = p * oldest[i][k].re;
            dst[i][k].im = p * oldest[i][k].im;
        }
}

ComplexTensor3* MaskPF::sslData()
{
    return nullptr;
}

void MaskPF::save(std::ostream&) const {}

void MaskPF::load(std::istream&) {}

}  // namespace bf
}  // namespace vexal
