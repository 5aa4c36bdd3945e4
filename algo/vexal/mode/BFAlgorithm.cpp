/*
 * Selects one beamformer from the configuration, checks that the channel counts, bin count and
 * filter length suit it, and forwards every call to it. The VAD holder supplies the bin count and,
 * for several algorithms, is handed to the member, so it must be built first. Filter lengths are
 * checked for sign and then for memory before a learning member is constructed. Unlike the echo
 * and gain holders, save and load do reach the member.
 */
#include "vexal/mode/BFAlgorithm.h"

#include "vexal/Params.h"
#include "vexal/bf/BFBypass.h"
#include "vexal/bf/Fixed.h"
#include "vexal/bf/KWSMVDR.h"
#include "vexal/bf/MaskPF.h"
#include "vexal/bf/PilotIVA.h"
#include "vexal/bf/PilotPMWF.h"
#include "vexal/bf/StereoIVA.h"
#include "vexal/bf/StereoIVAV4.h"
#include "vexal/bf/StereoPilotPMWF.h"
#include "vexal/bf/SubbandAuxIVA2.h"
#include "vexal/bf/TwoLevelIVA.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/util/Error.h"
#include "vexal/util/MemoryBudget.h"

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, BFAlgorithm";

bf::BFInterface* buildBypass(int nummics, int numouts, int numbins)
{
    // The pass-through has one input row per output and nothing to fill the rest with.
    if (numouts > nummics)
        raiseError(kPrefix, "No. of outputs exceeds no. of mics: %d, %d", numouts, nummics);
    return new bf::BFBypass(nummics, numouts, numbins);
}

// The learnt filters' past taps come from bf_power.
void requireCausalLength(int fcausallen)
{
    // Has to run before the budget check, so that no negative length enters the stateBytes
    // calculations.
    if (fcausallen < 0)
        raiseError(kPrefix, "Negative filter length: %d", fcausallen);
}

// The state a filter length makes the member build (per bin a learning core over
// twice the length, and the block filters) must fit the budget; this also keeps
// every size within an int.
void requireLengthBudget(int nummics, int numbins, int fcausallen, double bytes)
{
    // The size arrives as a double, which can hold products far beyond the int range and still be
    // compared with the budget.
    requireStateBudget(bytes, kPrefix, "bf_power too large for %d mics and %d bins: %d", nummics, numbins, fcausallen);
}

// bf_level as a whole level; far values keep their meaning (beyond 3 or below 0 act alike).
int levelOf(float bflevel)
{
    // Both tests are negated so that NaN is caught by the first and becomes 4. Otherwise 7.5 gives
    // 4, 3.7 gives 3, -0.5 gives 0 and -6 gives -1, and the final cast only sees values between -1
    // and 4.
    if (!(bflevel < 4.0f))
        return 4;
    if (!(bflevel > -1.0f))
        return -1;
    return static_cast<int>(bflevel);
}

void requireStereo(int nummics, int numouts)
{
    if (nummics != 2)
        raiseError(kPrefix, "Stereo inputs required: %d", nummics);
    if (numouts != 2)
        raiseError(kPrefix, "Stereo outputs required: %d", numouts);
}

bf::BFInterface* buildMember(const Params* params, VADAlgorithm* vad)
{
    const int nummics = params->nummics;
    const int numouts = params->numouts;
    const int numbins = vad->numBins();
    // vad itself is dereferenced above whatever the setting, so the pointer cannot tell whether
    // detection is on; the algorithm number does.
    const bool hasVad = params->vad_algorithm != 0;
    // With a single microphone the algorithm number is ignored and the signal passes through.
    // buildBypass then refuses more than one output.
    if (nummics <= 1)
        return buildBypass(nummics, numouts, numbins);
    switch (params->bf_algorithm) {
    case 0:
        return buildBypass(nummics, numouts, numbins);
    case 1:
        return new bf::Fixed(nummics, numouts, numbins, params->bf_model_base);
    case 2:
        if (!hasVad)
            raiseError(kPrefix, "VAD required");
        return new bf::MaskPF(vad);
    case 302:
        if (!hasVad)
            raiseError(kPrefix, "VAD required");
        return new bf::PilotPMWF(params->bf_power, params->bf_level, vad);
    case 501:
        if (!hasVad)
            raiseError(kPrefix, "VAD required");
        requireCausalLength(params->bf_power);
        // One demixed output per microphone at most.
        if (vad->numOuts() > vad->numMics())
            raiseError(kPrefix, "No. of outputs exceeds no. of mics: %d, %d", vad->numOuts(), vad->numMics());
        // The VAD's delay enters the size estimate along with the filter length, so a longer VAD
        // delay counts towards the budget too.
        requireLengthBudget(vad->numMics(), numbins, params->bf_power,
                            bf::PilotIVA::stateBytes(vad->numMics(), vad->numOuts(), numbins, vad->delay(),
                                                     params->bf_power));
        return new bf::PilotIVA(params->bf_power, 1.0f, vad);
    case 200:
        if (!hasVad)
            raiseError(kPrefix, "VAD required");
        if (nummics != 2)
            raiseError(kPrefix, "Stereo inputs required: %d", nummics);
        return new bf::StereoPilotPMWF(params->bf_power, params->bf_level, vad);
    // Needs no VAD decisions, so hasVad is not tested; vad only supplies the microphone count.
    case 303:
        if (numouts != 1)
            raiseError(kPrefix, "Mono output required: %d", numouts);
        return new bf::KWSMVDR(vad->numMics(), numbins, params->bf_power);
    case 401:
        // Its taps are fixed: bf_power is not read.
        requireStereo(nummics, numouts);
        // This member is not told the bin count, so a mismatch has to be refused here.
        if (numbins != 160)
            raiseError(kPrefix, "160 bins required: %d", numbins);
        // bf_level acts as a switch: any value other than 0 turns the second argument on.
        return new bf::SubbandAuxIVA2(32, params->bf_level != 0.0f);
    case 402:
        requireStereo(nummics, numouts);
        requireCausalLength(params->bf_power);
        requireLengthBudget(nummics, numbins, params->bf_power, bf::StereoIVA::stateBytes(numbins, params->bf_power));
        // The level is reduced to a whole number here, whereas case 403 passes bf_level on with
        // its fraction. With 2.5, this member gets 2 and the other gets 2.5.
        return new bf::StereoIVA(numbins, params->bf_power, levelOf(params->bf_level),
                                 params->ssl_algorithm == 100);
    case 403:
        requireStereo(nummics, numouts);
        requireCausalLength(params->bf_power);
        requireLengthBudget(nummics, numbins, params->bf_power, bf::StereoIVAV4::stateBytes(numbins, params->bf_power));
        return new bf::StereoIVAV4(numbins, params->bf_power, params->bf_level, params->ssl_algorithm == 100);
    case 500:
        // Exactly as many outputs as microphones: 3 mics with 2 outputs are refused, though the
        // bypass would accept them.
        if (nummics != numouts)
            raiseError(kPrefix, "Equal no. of mics and outputs required: %d, %d", nummics, numouts);
        requireCausalLength(params->bf_power);
        requireLengthBudget(nummics, numbins, params->bf_power,
                            bf::TwoLevelIVA::stateBytes(nummics, numbins, params->bf_power));
        return new bf::TwoLevelIVA(nummics, numbins, params->bf_power, levelOf(params->bf_level),
                                   params->ssl_algorithm == 100);
    default:
        break;
    }
    // Nothing is returned after this, so raiseError must not come back.
    raiseError(kPrefix, "Unsupported beamforming algorithm: %d", params->bf_algorithm);
}

}  // namespace

struct BFAlgorithmPrivate {
    bf::BFInterface* member;
};

BFAlgorithm::BFAlgorithm(const Params* params, VADAlgorithm* vad) : pp(nullptr)
{
    // Checked first because several members take their output count from vad, while the rest use
    // numouts; both must describe the same output matrix.
    if (vad->numOuts() != params->numouts)
        raiseError(kPrefix, "No. of vad outputs not match: %d, %d", vad->numOuts(), params->numouts);
    bf::BFInterface* member = buildMember(params, vad);
    pp = new BFAlgorithmPrivate{member};
    // Index 0 starts at the configured direction, and is then locked if bf_islocked asks for it.
    // The null stands for no kwlen values.
    member->setLook(0, params->bf_look);
    if (params->bf_islocked)
        member->lock(0, nullptr);
}

BFAlgorithm::~BFAlgorithm()
{
    delete pp->member;
    delete pp;
}

int BFAlgorithm::numMics() const
{
    return pp->member->numMics();
}

int BFAlgorithm::numOuts() const
{
    return pp->member->numOuts();
}

int BFAlgorithm::numBins() const
{
    return pp->member->numBins();
}

int BFAlgorithm::delay() const
{
    return pp->member->delay();
}

void BFAlgorithm::lock(int n, const float* kwlen)
{
    pp->member->lock(n, kwlen);
}

void BFAlgorithm::unlock(int n)
{
    pp->member->unlock(n);
}

float BFAlgorithm::look(int n) const
{
    return pp->member->look(n);
}

void BFAlgorithm::setLook(int n, float azimuth)
{
    pp->member->setLook(n, azimuth);
}

void BFAlgorithm::process(const ComplexMatrix* in, ComplexMatrix* out)
{
    // in and out need the row counts that numMics() and numOuts() report, which come from the
    // member rather than from the configuration.
    pp->member->process(in, out);
}

ComplexTensor3* BFAlgorithm::sslData()
{
    return pp->member->sslData();
}

void BFAlgorithm::save(std::ostream& out) const
{
    // The holder adds no algorithm number of its own to the stream, so load() should meet a holder
    // built with the same settings.
    pp->member->save(out);
}

void BFAlgorithm::load(std::istream& in)
{
    pp->member->load(in);
}

}  // namespace mode
}  // namespace vexal
