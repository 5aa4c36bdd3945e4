/*
 * Learns a multi-tap separation filter for every bin by running one stereo core per bin over a
 * second transform along time. learn() stores a block, then revisits a few bins at a rotating
 * cursor and writes their taps straight into the mixer. cleanUp() filters a block with that mixer
 * and separates the result again with a single core whose points are the bins.
 */
#include "vexal/bf/StereoLearner.h"

#include "vexal/blas/BLAS.h"
#include "vexal/util/MemoryBudget.h"

namespace vexal {
namespace bf {

StereoLearner::StereoLearner(int numbins, int fcausallen, bool sslflag)
    : numbins(numbins), binsperblock(numbins / 16), level2(numbins, fcausallen),
      mixer(2, 2, numbins, level2.taps()), history(level2.size(), 2, numbins), spectra(2, level2.size()),
      subbandcore(numbins), mixed(2, numbins), sslflag(sslflag), steering(2, 2, numbins), steeringmix(2, 2, numbins)
{
    for (int b = 0; b < numbins; ++b)
        cores.push_back(new StereoAuxIVA(level2.size()));
    // Until a bin is first learned, the mixer passes each microphone to its own output.
    level2.identityTaps(&mixer, 2);
}

double StereoLearner::stateBytes(int numbins, int fcausallen)
{
    const double size = static_cast<double>(SecondLevel::sizeFor(numbins, fcausallen));
    const double taps = static_cast<double>(SecondLevel::tapsFor(numbins, fcausallen));
    const double bins = paddedCount(numbins);
    // History, the mixer's histories and filters, mixed and the two steering tensors.
    const double blocks = (2 * size + 6 * taps + 2 + 8) * bins * sizeof(Complex);
    // The second level's window, sequences and spectra.
    const double transform = paddedCount(size) * (sizeof(float) + 4 * sizeof(Complex));
    return blocks + transform + numbins * StereoAuxIVA::stateBytes(size) + StereoAuxIVA::stateBytes(numbins);
}

StereoLearner::~StereoLearner()
{
    for (StereoAuxIVA* c : cores)
        delete c;
}

void StereoLearner::learn(const ComplexMatrix* in, float loading, int type, const Vector* phi)
{
    history.pushRowSliceBack(in);
    for (int i = 0; i < binsperblock; ++i) {
        const int b = cursor;
        level2.transform(&history, b, &spectra);
        if (phi)
            cores[b]->update(0.99f, loading, type, phi, &spectra);
        else
            cores[b]->process(0.99f, loading, 0, &spectra, nullptr);
        level2.setTaps(cores[b]->demix(), 2, 2, b, &mixer);
        if (sslflag) {
            // The inverse lives in the core's scratch tensor, so it is read before that core
            // updates again.
            const ComplexTensor3* a = cores[b]->mixing();
            for (int m = 0; m < 2; ++m)
                for (int k = 0; k < 2; ++k)
                    steering.set(m, k, b, level2.lagSum(a, m, k, 1));
        }
        // With 160 bins ten are visited per block, so a given bin returns after 16 blocks.
        cursor = (cursor + 1) % numbins;
    }
}

void StereoLearner::cleanUp(const ComplexMatrix* in, float loading, ComplexMatrix* out)
{
    mixer.mix(in, &mixed);
    subbandcore.process(0.998f, loading, 1, &mixed, out);
}

ComplexTensor3* StereoLearner::sslData(bool throughCleanUp)
{
    if (!throughCleanUp)
        return &steering;
    steeringmix.fill(0.0f, 0.0f);
    // The whole chain demixes with the clean-up matrix times the bin's matrix, so its inverse has
    // the factors in reverse order: steering on the left, clean-up mixing on the right.
    BLAS::multiplyBins(&steering, subbandcore.mixing(), &steeringmix);
    return &steeringmix;
}

}  // namespace bf
}  // namespace vexal
