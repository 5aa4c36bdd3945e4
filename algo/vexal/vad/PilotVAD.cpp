/*
 * Hands the values of a shared vector back as speech probabilities. The vector is held by pointer,
 * so binProb follows its owner's later changes without a call to process.
 */
#include "vexal/vad/PilotVAD.h"

#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"

namespace vexal {
namespace vad {

struct PilotVADPrivate {
    int nummics;
    int numbins;
    Vector* pilots;
};

PilotVAD::PilotVAD(int nummics, int numbins, Vector* pilot) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 0);
    VEXAL_ASSERT(numbins > 0);
    VEXAL_ASSERT(pilot != NULL);
    pp = new PilotVADPrivate{nummics, numbins, pilot};
}

PilotVAD::~PilotVAD()
{
    // Frees the private struct alone; the pilot vector belongs to the caller.
    delete pp;
}

int PilotVAD::numMics() const
{
    return pp->nummics;
}

int PilotVAD::numOuts() const
{
    return pp->pilots->size();
}

int PilotVAD::numBins() const
{
    return pp->numbins;
}

int PilotVAD::delay() const
{
    return 0;
}

float PilotVAD::look(int) const
{
    return 0.0f;
}

void PilotVAD::setLook(int, float) {}

void PilotVAD::lock(int, const float*) {}

void PilotVAD::unlock(int) {}

void PilotVAD::process(const ComplexMatrix*) {}

float PilotVAD::binProb(int n, int) const
{
    // n must be a valid index of the vector; the bin is ignored.
    return pp->pilots->get(n);
}

void PilotVAD::save(std::ostream&) const {}

void PilotVAD::load(std::istream&) {}

}  // namespace vad
}  // namespace vexal
