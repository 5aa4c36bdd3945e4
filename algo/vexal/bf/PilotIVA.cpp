/*
 * Separates sources with one PilotAuxIVA core per subband bin, each working on a second transform
 * of that bin's recent blocks. An incoming block is held back by the detector's delay and then
 * joins the block history, while the detector's per-bin probabilities go into a ring. A cursor
 * walks round the bins: at its turn a bin is transformed, its core learns, and the learnt filters
 * become lag taps in the block mixer. The mixer makes the output of all bins, so a bin keeps its
 * last taps until its next turn.
 */
#include "vexal/bf/PilotIVA.h"

#include "vexal/bf/PilotAuxIVA.h"
#include "vexal/bf/SecondLevel.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/transform/BlockMixer.h"
#include "vexal/util/Assert.h"
#include "vexal/util/MemoryBudget.h"

#include <vector>

namespace vexal {
namespace bf {

using transform::BlockMixer;

// Member order matters: level2 is built from numbins, and history, spectra and mixer take their
// sizes from level2. The cores keep a pointer to targetprob, so this object must not move while
// they live.
struct PilotIVAPrivate {
    int nummics;
    int numbins;
    int numouts;
    mode::VADAlgorithm* vad;
    SecondLevel level2;
    ComplexTensor3 delayline;
    ComplexMatrix delayed;
    std::vector<Matrix*> probs;
    Vector targetprob;
    int probpos = 0;
    ComplexTensor3 history;
    ComplexMatrix spectra;
    std::vector<PilotAuxIVA*> cores;
    BlockMixer mixer;
    int cursor = 0;
    ComplexTensor3 steering;

    PilotIVAPrivate(int fcausallen, float pilotratio, mode::VADAlgorithm* v)
        : nummics(v->numMics()), numbins(v->numBins()), numouts(v->numOuts()), vad(v),
          level2(numbins, fcausallen), delayline(v->delay() + 1, nummics, numbins), delayed(nummics, numbins, true),
          targetprob(numouts), history(level2.size(), nummics, numbins), spectra(nummics, level2.size()),
          mixer(nummics, numouts, numbins, level2.taps()), steering(nummics, numouts, numbins)
    {
        for (int b = 0; b < numbins; ++b) {
            probs.push_back(new Matrix(numouts, level2.size() / 2));
            cores.push_back(new PilotAuxIVA(nummics, level2.size(), pilotratio, &targetprob));
        }
        // Until a bin has had its first turn, output k passes microphone k, which needs numouts <=
        // nummics.
        level2.identityTaps(&mixer, numouts);
    }

    ~PilotIVAPrivate()
    {
        // The cores are deleted while targetprob, which they point to, still exists. The detector
        // is borrowed and stays.
        for (Matrix* m : probs)
            delete m;
        for (PilotAuxIVA* c : cores)
            delete c;
    }
};

PilotIVA::PilotIVA(int fcausallen, float pilotratio, mode::VADAlgorithm* vad)
{
    VEXAL_ASSERT(fcausallen >= 0);
    VEXAL_ASSERT(vad != NULL);
    VEXAL_ASSERT(vad->numOuts() <= vad->numMics());
    pp = new PilotIVAPrivate(fcausallen, pilotratio, vad);
}

double PilotIVA::stateBytes(int nummics, int numouts, int numbins, int delay, int fcausallen)
{
    const double m = nummics, o = numouts;
    const double size = static_cast<double>(SecondLevel::sizeFor(numbins, fcausallen));
    const double taps = static_cast<double>(SecondLevel::tapsFor(numbins, fcausallen));
    const double bins = paddedCount(numbins);
    // Delay line, history, the mixer's histories and filters and the steering tensor.
    const double blocks = ((delay + 1.0) * m + size * m + (m + o * m) * taps + m * o) * bins * sizeof(Complex);
    // The second level's window, sequences and spectra, and the probability rings.
    const double transform = paddedCount(size) * (sizeof(float) + (2 + m) * sizeof(Complex));
    const double rings = numbins * o * paddedCount(size / 2) * sizeof(float);
    return blocks + transform + rings + numbins * PilotAuxIVA::stateBytes(nummics, size);
}

PilotIVA::~PilotIVA()
{
    delete pp;
}

int PilotIVA::numMics() const
{
    return pp->vad->numMics();
}

int PilotIVA::numOuts() const
{
    return pp->vad->numOuts();
}

int PilotIVA::numBins() const
{
    return pp->vad->numBins();
}

// Taps for negative lags need later blocks, so the look-ahead adds to the detector's delay: a
// detector delay of 2 with 128 bins gives 2 + 4 = 6 blocks.
int PilotIVA::delay() const
{
    return pp->vad->delay() + pp->level2.lookahead();
}

void PilotIVA::lock(int, const float*) {}

void PilotIVA::unlock(int) {}

float PilotIVA::look(int n) const
{
    return pp->vad->look(n);
}

void PilotIVA::setLook(int n, float azimuth)
{
    pp->vad->setLook(n, azimuth);
}

void PilotIVA::process(const ComplexMatrix* in, ComplexMatrix* out)
{
    VEXAL_ASSERT(in->numRows() == numMics() && in->numColumns() == numBins());
    VEXAL_ASSERT(out->numRows() == numOuts() && out->numColumns() == numBins());
    PilotIVAPrivate& d = *pp;
    d.delayline.pushRowSliceBack(in);
    // The line holds delay + 1 blocks, so after the push slice 0 is the block from delay blocks
    // ago, which lines up with the probabilities read below.
    d.delayline.viewRowSlice(0, &d.delayed);
    const int half = d.level2.size() / 2;
    for (int o = 0; o < d.numouts; ++o)
        for (int b = 0; b < d.numbins; ++b)
            d.probs[b]->set(o, d.probpos, d.vad->binProb(o, b));
    d.probpos = (d.probpos + 1) % half;
    d.history.pushRowSliceBack(&d.delayed);
    // The look-ahead also sets how many bins are solved per block: 128 bins at 4 per block come
    // round every 32 blocks, 256 bins at 1 per block every 256.
    for (int i = 0; i < d.level2.lookahead(); ++i) {
        const int b = d.cursor;
        d.level2.transform(&d.history, b, &d.spectra);
        for (int o = 0; o < d.numouts; ++o) {
            // The mean runs over the whole ring, so the write position does not matter. All cores
            // read the same targetprob, so it must be refilled for bin b just before that bin's
            // core runs.
            float s = 0.0f;
            for (int t = 0; t < half; ++t)
                s = s + d.probs[b]->get(o, t);
            d.targetprob.set(o, s / static_cast<float>(half));
        }
        d.cores[b]->process(0.99f, true, &d.spectra, nullptr);
        // The core has nummics outputs, but just the first numouts rows, the ones targetprob
        // guides, reach the mixer.
        d.level2.setTaps(d.cores[b]->outputFilter(), d.numouts, d.nummics, b, &d.mixer);
        d.cursor = (d.cursor + 1) % d.numbins;
    }
    d.mixer.mix(&d.delayed, out);
}

// Sums the lags within the look-ahead on either side of zero into one steering value per
// microphone, output and bin. The tensor stays owned here and is overwritten by the next call. The
// sums use level2's scratch vectors, as process does, so the two must not overlap.
ComplexTensor3* PilotIVA::sslData()
{
    PilotIVAPrivate& d = *pp;
    for (int i = 0; i < d.numbins; ++i)
        for (int m = 0; m < d.nummics; ++m)
            for (int k = 0; k < d.numouts; ++k)
                d.steering.set(m, k, i, d.level2.lagSum(d.cores[i]->mixing(), m, k, d.level2.lookahead()));
    return &d.steering;
}

void PilotIVA::save(std::ostream&) const {}

void PilotIVA::load(std::istream&) {}

}  // namespace bf
}  // namespace vexal
