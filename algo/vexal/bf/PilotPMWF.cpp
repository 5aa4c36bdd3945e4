/*
 * Fills in the PMWF part of the two-level beamformer: one core per subband bin and the rules that
 * turn energies into covariance weights. The base class drives it, asking for the energies and
 * weights first and then calling solve to update the bin's core and fetch its filters.
 */
#include "vexal/bf/PilotPMWF.h"

#include "vexal/bf/PMWF.h"
#include "vexal/bf/SecondLevel.h"
#include "vexal/mode/VADAlgorithm.h"

#include <cmath>
#include <vector>

namespace vexal {
namespace bf {

struct PilotPMWFPrivate {
    std::vector<PMWF*> cores;
};

PilotPMWF::PilotPMWF(int fcausallen, float beta, mode::VADAlgorithm* vad)
    : PilotTwoLevel("vexal, PilotPMWF", fcausallen, beta, vad, &PilotPMWF::stateBytes), pp(new PilotPMWFPrivate())
{
    // The base constructor has already checked vad and fixed the second-level size that the cores
    // need.
    for (int f = 0; f < vad->numBins(); ++f)
        pp->cores.push_back(new PMWF(vad->numMics(), vad->numOuts(), secondLevelSize(), 0.99f, beta));
}

double PilotPMWF::stateBytes(int nummics, int numouts, int numbins, int delay, int fcausallen)
{
    const double size = static_cast<double>(SecondLevel::sizeFor(numbins, fcausallen));
    return sharedStateBytes(nummics, numouts, numbins, delay, fcausallen) +
           numbins * PMWF::stateBytes(nummics, numouts, size);
}

PilotPMWF::~PilotPMWF()
{
    for (PMWF* core : pp->cores)
        delete core;
    delete pp;
}

float PilotPMWF::weightOf(float energySum) const
{
    // The floor bounds the weight for silent stretches: a sum of 0 gives 0.01^-0.9, about 63,
    // while a sum of 1 gives 1.
    return std::pow(energySum < 0.01f ? 0.01f : energySum, -0.9f);
}

float PilotPMWF::interferenceEnergy(float p, float e) const
{
    return (1.0f - p) * e;
}

const ComplexTensor3* PilotPMWF::solve(int bin, const Vector* phitarget, const Vector* phiinterf,
                                       const ComplexMatrix* spectra)
{
    PMWF* core = pp->cores[static_cast<size_t>(bin)];
    core->process(phitarget, phiinterf, spectra, nullptr);
    return core->filter();
}

}  // namespace bf
}  // namespace vexal
