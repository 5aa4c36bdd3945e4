/*
 * Separates blocks of microphone spectra by adapting one core per subband bin on a second
 * transform taken over that bin's recent blocks. Each call to process pushes the input into a
 * history, adapts the next few bins in turn and hands their output filters to a mixer. At levels
 * other than 2 the mixer runs first and its output feeds the energy weights the cores use; at
 * level 2 it runs last and one more core separates its output again. All state sits in one private
 * struct that the public class owns.
 */
#include "vexal/bf/TwoLevelIVA.h"

#include "vexal/bf/EnergyWeights.h"
#include "vexal/bf/PilotAuxIVA.h"
#include "vexal/bf/SecondLevel.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/BlockMixer.h"
#include "vexal/util/Assert.h"
#include "vexal/util/MemoryBudget.h"

#include <vector>

namespace vexal {
namespace bf {

using transform::BlockMixer;

struct TwoLevelIVAPrivate {
    int nummics;
    int numbins;
    int binsperblock;
    int level;
    SecondLevel level2;
    ComplexTensor3 history;
    ComplexMatrix spectra;
    EnergyWeights weights;
    std::vector<PilotAuxIVA*> cores;
    BlockMixer mixer;
    int cursor = 0;
    ComplexMatrix mixed;
    PilotAuxIVA subbandcore;
    bool sslflag;
    ComplexTensor3 steering;
    ComplexTensor3 steeringmix;

    TwoLevelIVAPrivate(int m, int k, int fcausallen, int lv, bool ssl)
        : nummics(m), numbins(k), binsperblock(k / 16), level(lv), level2(k, fcausallen),
          history(level2.size(), m, k), spectra(m, level2.size()), weights(m, level2.size() / 2),
          mixer(m, m, k, level2.taps()), mixed(m, k), subbandcore(m, k, 0.0f, nullptr), sslflag(ssl),
          steering(m, m, k), steeringmix(m, m, k)
    {
        // One core per subband bin, each sized by the second-level transform because it works on
        // that bin's block sequence. The raw pointers are owned here and released in the
        // destructor.
        for (int b = 0; b < k; ++b)
            cores.push_back(new PilotAuxIVA(m, level2.size(), 0.0f, nullptr));
        // The mixer needs taps for each bin before the first block, since one call refreshes only
        // binsperblock bins and the mixer still runs over the others.
        level2.identityTaps(&mixer, m);
    }

    ~TwoLevelIVAPrivate()
    {
        for (PilotAuxIVA* c : cores)
            delete c;
    }
};

TwoLevelIVA::TwoLevelIVA(int nummics, int numbins, int fcausallen, int level, bool sslflag)
{
    VEXAL_ASSERT(nummics >= 2);
    VEXAL_ASSERT(numbins > 0);
    VEXAL_ASSERT(fcausallen >= 0);
    pp = new TwoLevelIVAPrivate(nummics, numbins, fcausallen, level, sslflag);
}

double TwoLevelIVA::stateBytes(int nummics, int numbins, int fcausallen)
{
    // The counts are widened to double first, so that products such as size times m times bins
    // cannot overflow an int for large settings.
    const double m = nummics;
    const double size = static_cast<double>(SecondLevel::sizeFor(numbins, fcausallen));
    const double taps = static_cast<double>(SecondLevel::tapsFor(numbins, fcausallen));
    const double bins = paddedCount(numbins);
    // History, the mixer's histories and filters, mixed and the two steering tensors.
    const double blocks = (size * m + (m + m * m) * taps + m + 2 * m * m) * bins * sizeof(Complex);
    // The second level's window, sequences and spectra, and the energy ring.
    const double transform = paddedCount(size) * (sizeof(float) + (2 + m) * sizeof(Complex)) +
                             m * paddedCount(size / 2) * sizeof(float);
    return blocks + transform + numbins * PilotAuxIVA::stateBytes(nummics, size) +
           PilotAuxIVA::stateBytes(nummics, numbins);
}

TwoLevelIVA::~TwoLevelIVA()
{
    delete pp;
}

int TwoLevelIVA::numMics() const
{
    return pp->nummics;
}

int TwoLevelIVA::numOuts() const
{
    return pp->nummics;
}

int TwoLevelIVA::numBins() const
{
    return pp->numbins;
}

int TwoLevelIVA::delay() const
{
    return pp->level2.lookahead();
}

void TwoLevelIVA::lock(int, const float*) {}

void TwoLevelIVA::unlock(int) {}

float TwoLevelIVA::look(int) const
{
    return 0.0f;
}

void TwoLevelIVA::setLook(int, float) {}

void TwoLevelIVA::process(const ComplexMatrix* in, ComplexMatrix* out)
{
    VEXAL_ASSERT(in->numRows() == numMics() && in->numColumns() == numBins());
    VEXAL_ASSERT(out->numRows() == numOuts() && out->numColumns() == numBins());
    TwoLevelIVAPrivate& d = *pp;
    if (d.level != 2) {
        // Mixing uses the taps left by earlier calls. It comes before the loop because the cores
        // read weights.phi() there, after this block's output has been pushed.
        d.mixer.mix(in, out);
        d.weights.push(out);
    }
    d.history.pushRowSliceBack(in);
    // Adaptation is spread over calls: with 257 bins, 257 / 16 gives 16 bins per call, so a full
    // round takes 17 calls, and the cursor resumes where the last call stopped.
    for (int i = 0; i < d.binsperblock; ++i) {
        const int b = d.cursor;
        d.level2.transform(&d.history, b, &d.spectra);
        if (d.level == 2)
            d.cores[b]->process(0.99f, false, &d.spectra, nullptr);
        else
            d.cores[b]->update(0.99f, d.level == 1, d.weights.phi(), &d.spectra);
        d.level2.setTaps(d.cores[b]->outputFilter(), d.nummics, d.nummics, b, &d.mixer);
        if (d.sslflag)
            for (int m = 0; m < d.nummics; ++m)
                for (int k = 0; k < d.nummics; ++k)
                    d.steering.set(m, k, b, d.level2.lagSum(d.cores[b]->mixing(), m, k, d.level2.lookahead()));
        d.cursor = (d.cursor + 1) % d.numbins;
    }
    if (d.level == 2) {
        d.mixer.mix(in, &d.mixed);
        d.subbandcore.process(0.998f, true, &d.mixed, out);
    }
}

ComplexTensor3* TwoLevelIVA::sslData()
{
    TwoLevelIVAPrivate& d = *pp;
    if (d.level != 2)
        return &d.steering;
    d.steeringmix.fill(0.0f, 0.0f);
    // The bin-wise product chains the two mixing stages, first-level steering on the left and the
    // subband core's mixing on the right, so the operands cannot be swapped. The result stays
    // owned by pp and the next call overwrites it.
    BLAS::multiplyBins(&d.steering, d.subbandcore.mixing(), &d.steeringmix);
    return &d.steeringmix;
}

void TwoLevelIVA::save(std::ostream&) const {}

void TwoLevelIVA::load(std::istream&) {}

}  // namespace bf
}  // namespace vexal
