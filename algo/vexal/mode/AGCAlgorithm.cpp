#include "vexal/mode/AGCAlgorithm.h"

#include "vexal/Params.h"
#include "vexal/agc/AGCBypass.h"
#include "vexal/util/Error.h"

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, AGCAlgorithm";

}  // namespace

struct AGCAlgorithmPrivate {
    int numchs;
    int blocksize;
    agc::AGCInterface* member;
};

AGCAlgorithm::AGCAlgorithm(const Params* params) : pp(nullptr)
{
    const int numchs = params->numouts;
    const int blocksize = static_cast<int>(static_cast<float>(params->fsout) * params->block_size);
    if (numchs <= 0)
        raiseError(kPrefix, "No. of outputs must be positive: %d", numchs);
    agc::AGCInterface* member = nullptr;
    switch (params->agc_algorithm) {
    case 0:
        member = new agc::AGCBypass(numchs, blocksize);
        break;
    default:
        raiseError(kPrefix, "Unknown AGC algorithm: %d\n", params->agc_algorithm);
    }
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

void AGCAlgorithm::save(std::ostream&) const {}

void AGCAlgorithm::load(std::istream&) {}

}  // namespace mode
}  // namespace vexal
