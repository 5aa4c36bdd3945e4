/*
 * Provides the per-bin solver and the energy rules that PilotTwoLevel leaves to its subclasses.
 * One StereoPMWF core is kept for each of the detector's bins, with as many points as the
 * second-level transform. solve() updates the core of one bin and hands back that core's own
 * filter tensor.
 */
#include "vexal/bf/StereoPilotPMWF.h"

#include "vexal/bf/SecondLevel.h"
#include "vexal/bf/StereoPMWF.h"
#include "vexal/blas/Vector.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/util/Error.h"

#include <cmath>
#include <vector>

namespace vexal {
namespace bf {

namespace {

const char* const kPrefix = "vexal, StereoPilotPMWF";

// The cores have rows for two microphones only.
mode::VADAlgorithm* requireStereo(mode::VADAlgorithm* vad)
{
    if (vad->numMics() != StereoPMWF::NUM_MICS)
        raiseError(kPrefix, "Stereo inputs required: %d", vad->numMics());
    return vad;
}

}  // namespace

struct StereoPilotPMWFPrivate {
    float beta;
    std::vector<StereoPMWF*> cores;
};

// requireStereo is evaluated among the base's arguments, so the microphone count is checked before
// the base constructor runs and before a core is allocated.
StereoPilotPMWF::StereoPilotPMWF(int fcausallen, float beta, mode::VADAlgorithm* vad)
    : PilotTwoLevel(kPrefix, fcausallen, beta, requireStereo(vad), &StereoPilotPMWF::stateBytes),
      pp(new StereoPilotPMWFPrivate{beta, {}})
{
    for (int f = 0; f < vad->numBins(); ++f)
        pp->cores.push_back(new StereoPMWF(vad->numOuts(), secondLevelSize()));
}

double StereoPilotPMWF::stateBytes(int nummics, int numouts, int numbins, int delay, int fcausallen)
{
    const double size = static_cast<double>(SecondLevel::sizeFor(numbins, fcausallen));
    return sharedStateBytes(nummics, numouts, numbins, delay, fcausallen) +
           numbins * StereoPMWF::stateBytes(numouts, size);
}

StereoPilotPMWF::~StereoPilotPMWF()
{
    for (StereoPMWF* core : pp->cores)
        delete core;
    delete pp;
}

float StereoPilotPMWF::weightOf(float energySum) const
{
    // The added 0.01 bounds the weight: a sum of 0 gives 100, a sum of 4 about 0.5.
    return static_cast<float>(1.0 / (static_cast<double>(std::sqrt(energySum)) + 0.01));
}

float StereoPilotPMWF::interferenceEnergy(float p, float e) const
{
    // The share of e not assigned to p: with p = 0.75 and e = 4 the interference gets 1.
    return static_cast<float>((1.0 - p) * e);
}

const ComplexTensor3* StereoPilotPMWF::solve(int bin, const Vector* phitarget, const Vector* phiinterf,
                                             const ComplexMatrix* spectra)
{
    StereoPMWF* core = pp->cores[static_cast<size_t>(bin)];
    // No output is requested here, just the filter, which stays owned by the core and changes when
    // the same bin is solved again.
    core->process(0.99f, pp->beta, phitarget->data(), phiinterf->data(), spectra, nullptr);
    return core->filter();
}

}  // namespace bf
}  // namespace vexal
