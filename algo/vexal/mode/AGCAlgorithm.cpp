/*
 * Builds a gain control from the configured algorithm number, applies its settings as text, and
 * forwards audio blocks to it. Numbers 1 to 3 share one builder, which checks the new member's
 * status before any setting is made. Until the private struct takes over the finished member, the
 * helpers delete it themselves on a refusal. The channel count and block size are kept beside the
 * member, so those queries do not ask it.
 */
#include "vexal/mode/AGCAlgorithm.h"

#include "vexal/Params.h"
#include "vexal/agc/AGCBypass.h"
#include "vexal/agc/AGCWrapper.h"
#include "vexal/agc/NSAGCWrapper.h"
#include "vexal/util/Error.h"

#include <cstdio>

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, AGCAlgorithm";

// Applies one setting; a refusal deletes the member and raises the holder's error.
template <typename Member, typename Set>
void applySetting(Member* member, Set set, const char* name, const char* key, int value)
{
    // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so 16 is
    // enough.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    if ((member->*set)(name, text) != 0) {
        delete member;
        raiseError(kPrefix, "Failed to set %s: %s", key, text);
    }
}

template <typename Member>
Member* checkedMember(Member* member)
{
    // The code is copied out first because the message needs it after the member is gone.
    const int code = member->status();
    if (code != 0) {
        delete member;
        raiseError(kPrefix, "Cannot create the gain control: %d", code);
    }
    return member;
}

agc::AGCInterface* makeAGC(const Params* params, int numchs, int blocksize)
{
    // The caller lets only 1, 2 and 3 through. 1 takes the plain wrapper; 2 and 3 take the
    // combined one.
    const int fs = params->fsout;
    if (params->agc_algorithm == 1) {
        agc::AGCWrapper* m = checkedMember(new agc::AGCWrapper(fs, numchs, blocksize, 1));
        applySetting(m, &agc::AGCWrapper::setParameter, "AGC_Level", "agc_level", params->agc_level);
        applySetting(m, &agc::AGCWrapper::setParameter, "AGC_Power", "agc_power", params->agc_power);
        return m;
    }
    agc::NSAGCWrapper* m = checkedMember(new agc::NSAGCWrapper(fs, numchs, blocksize, 1));
    // This is the only difference between 2 and 3: NS_Power is 0 for 2 and 1 for 3. DR_Power is 0
    // for both.
    applySetting(m, &agc::NSAGCWrapper::setNSParameter, "NS_Power", "ns_power", params->agc_algorithm == 3 ? 1 : 0);
    applySetting(m, &agc::NSAGCWrapper::setNSParameter, "DR_Power", "dr_power", 0);
    applySetting(m, &agc::NSAGCWrapper::setAGCParameter, "AGC_Level", "agc_level", params->agc_level);
    applySetting(m, &agc::NSAGCWrapper::setAGCParameter, "AGC_Power", "agc_power", params->agc_power);
    return m;
}

}  // namespace

struct AGCAlgorithmPrivate {
    int numchs;
    int blocksize;
    agc::AGCInterface* member;
};

AGCAlgorithm::AGCAlgorithm(const Params* params) : pp(nullptr)
{
    const int numchs = params->numouts;
    // Cut to whole samples with the same formula the AECAFRefEcho constructor uses, so both agree
    // on the block size.
    const int blocksize = static_cast<int>(static_cast<float>(params->fsout) * params->block_size);
    if (numchs <= 0)
        raiseError(kPrefix, "No. of outputs must be positive: %d", numchs);
    agc::AGCInterface* member = nullptr;
    switch (params->agc_algorithm) {
    case 0:
        member = new agc::AGCBypass(numchs, blocksize);
        break;
    case 1:
    case 2:
    case 3:
        member = makeAGC(params, numchs, blocksize);
        break;
    default:
        raiseError(kPrefix, "Unknown AGC algorithm: %d\n", params->agc_algorithm);
    }
    // Reached only with a finished member, which the struct owns from here on.
    pp = new AGCAlgorithmPrivate{numchs, blocksize, member};
}

AGCAlgorithm::~AGCAlgorithm()
{
    delete pp->member;
    delete pp;
}

int AGCAlgorithm::numChannels() const
{
    return pp->numchs;
}

int AGCAlgorithm::blockSize() const
{
    return pp->blocksize;
}

int AGCAlgorithm::delay() const
{
    return pp->member->delay();
}

void AGCAlgorithm::process(const float* in, float* out)
{
    pp->member->process(in, out);
}

// Nothing is written or read, so the gain control's state is not carried over.
void AGCAlgorithm::save(std::ostream&) const {}

void AGCAlgorithm::load(std::istream&) {}

}  // namespace mode
}  // namespace vexal
