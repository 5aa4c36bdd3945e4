/*
 * Multiplies each channel's near-end spectrum by a mask, in place. process first shows the
 * predictors the current block, then stores a copy in a ring, and finally writes the masked
 * product of the ring's oldest block back into nearend. The ring holds one block more than the
 * predictor's delay, which is also what delay reports. The bin count comes from the predictor, so
 * callers must bring spectra of that width.
 */
#include "vexal/ns/NNMaskAECPF.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/ns/MaskFeatures.h"
#include "vexal/ns/MaskPredictor.h"
#include "vexal/util/Assert.h"

#include <memory>
#include <vector>

namespace vexal {
namespace ns {

struct NNMaskAECPFPrivate {
    int numchs;
    int numrefs;
    int numbins;
    std::vector<std::unique_ptr<MaskPredictor>> predictors;
    std::vector<float> features;  // echo, references, near end: 160 values each
    std::vector<std::unique_ptr<ComplexMatrix>> ring;
    int position = 0;
};

NNMaskAECPF::NNMaskAECPF(int numchs, int numrefs, const char* modelBase) : pp(nullptr)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(numrefs > 0);
    std::unique_ptr<NNMaskAECPFPrivate> p(new NNMaskAECPFPrivate());
    p->numchs = numchs;
    p->numrefs = numrefs;
    for (int c = 0; c < numchs; ++c)
        p->predictors.emplace_back(new MaskPredictor(modelBase, 1, 1, "default", 50));
    // Predictor 0 can speak for the others because they are built alike; the assertion on numchs
    // guarantees that it exists.
    p->numbins = p->predictors[0]->outputDimension();
    p->features.assign(static_cast<size_t>(p->numbins) * (numrefs + 2), 0.0f);
    for (int d = 0; d <= p->predictors[0]->delayBlocks(); ++d)
        p->ring.emplace_back(new ComplexMatrix(numchs, p->numbins));
    pp = p.release();
}

NNMaskAECPF::~NNMaskAECPF()
{
    delete pp;
}

int NNMaskAECPF::numChannels() const { return pp->numchs; }
int NNMaskAECPF::numRefs() const { return pp->numrefs; }
int NNMaskAECPF::numBins() const { return pp->numbins; }
int NNMaskAECPF::delay() const { return pp->predictors[0]->delayBlocks(); }
void NNMaskAECPF::lock(int, const float*) {}
void NNMaskAECPF::unlock(int) {}

void NNMaskAECPF::process(ComplexMatrix* nearend, const ComplexMatrix* ref, const ComplexMatrix* echo)
{
    NNMaskAECPFPrivate* p = pp;
    VEXAL_ASSERT(nearend->numRows() == numChannels() && nearend->numColumns() == numBins());
    VEXAL_ASSERT(ref->numRows() == numRefs() && ref->numColumns() == numBins());
    VEXAL_ASSERT(echo->numRows() == numChannels() && echo->numColumns() == numBins());
    const int K = p->numbins;
    feedMaskPredictors(nearend, ref, echo, p->features.data(), p->predictors);
    // The copy must precede the loop below, which overwrites nearend.
    p->ring[p->position]->copy(nearend);
    // Advancing after the write lands on the oldest slot. With a delay of 0 the ring has one slot
    // and (0 + 1) % 1 = 0 reads the block just stored; a delay of 2 would mean three slots and the
    // block from two calls ago.
    p->position = (p->position + 1) % static_cast<int>(p->ring.size());
    const ComplexMatrix* delayed = p->ring[p->position].get();
    for (int c = 0; c < p->numchs; ++c) {
        const Vector* m = p->predictors[c]->mask();
        for (int k = 0; k < K; ++k) {
            const Complex x = delayed->get(c, k);
            nearend->set(c, k, m->get(k) * x.re, m->get(k) * x.im);
        }
    }
}

void NNMaskAECPF::save(std::ostream&) const {}

void NNMaskAECPF::load(std::istream&) {}

}  // namespace ns
}  // namespace vexal
