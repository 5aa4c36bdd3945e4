/*
 * Chooses a direction finder by ssl_algorithm, feeds it spectra and answers direction queries from
 * a per-output cache. A new block only marks the cache stale; the first doa call for an output
 * then asks the member and stores the result, and later calls in that block read the stored value.
 * Directions that nobody asks for are therefore not fetched.
 */
#include "vexal/mode/SSLAlgorithm.h"

#include "vexal/Params.h"
#include "vexal/mode/BFAlgorithm.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/ssl/PostSRP.h"
#include "vexal/ssl/SSLBypass.h"
#include "vexal/ssl/SubbandSRP.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

#include <vector>

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, SSLAlgorithm";

// What the post-beamformer localiser needs of the configuration, refused with a message.
void checkPostSRP(const Params& p, const BFAlgorithm* bf)
{
    if (p.nummics < 2)
        raiseError(kPrefix, "At least 2 mics required: %d", p.nummics);
    if (p.ssl_numscans < 2)
        raiseError(kPrefix, "At least 2 scan points required: %d", p.ssl_numscans);
    // The negated form also refuses a NaN elevation, since both comparisons with NaN are false.
    if (!(p.ssl_elevation >= -90.0f && p.ssl_elevation <= 90.0f))
        raiseError(kPrefix, "Elevation out of range: %f", p.ssl_elevation);
    // The band must be non-empty and end at or below half the output rate: with fsout 16000, 300
    // to 8000 passes and 300 to 8001 is refused.
    if (p.ssl_f_low < 0 || p.ssl_f_high > p.fsout / 2 || p.ssl_f_low >= p.ssl_f_high)
        raiseError(kPrefix, "Illegal frequency range: %d, %d", p.ssl_f_low, p.ssl_f_high);
    if (bf->numOuts() != p.numouts)
        raiseError(kPrefix, "No. of beamformer outputs not match: %d, %d", bf->numOuts(), p.numouts);
}

}  // namespace

struct SSLAlgorithmPrivate {
    ssl::SSLInterface* member;
    // One flag per output. They start at 0, so doa returns the initial 0 in cached without asking
    // the member until a block has been processed.
    std::vector<unsigned char> stale;
    std::vector<float> cached;
};

SSLAlgorithm::SSLAlgorithm(const Params* params, VADAlgorithm* vad, BFAlgorithm* bf) : pp(nullptr)
{
    VEXAL_ASSERT(params->numouts > 0);
    ssl::SSLInterface* member = nullptr;
    switch (params->ssl_algorithm) {
    case 0:
        member = new ssl::SSLBypass(params->nummics, params->numouts, vad->numBins());
        break;
    case 1:
        member = new ssl::SubbandSRP(params, vad);
        break;
    case 100:
        checkPostSRP(*params, bf);
        member = new ssl::PostSRP(params, bf);
        break;
    default:
        raiseError(kPrefix, "Unknown SSL algorithm: %d", params->ssl_algorithm);
    }
    // The caches follow the member's output count, which is also the range of n that doa accepts.
    const size_t numouts = static_cast<size_t>(member->numOuts());
    pp = new SSLAlgorithmPrivate{member, std::vector<unsigned char>(numouts, 0), std::vector<float>(numouts, 0.0f)};
}

SSLAlgorithm::~SSLAlgorithm()
{
    delete pp->member;
    delete pp;
}

void SSLAlgorithm::process(const ComplexMatrix* data)
{
    pp->member->process(data);
    for (unsigned char& s : pp->stale)
        s = 1;
}

float SSLAlgorithm::doa(int n)
{
    VEXAL_ASSERT(n >= 0 && n < static_cast<int>(pp->cached.size()));
    if (pp->stale[n]) {
        pp->cached[n] = pp->member->doa(n, nullptr, nullptr);
        pp->stale[n] = 0;
    }
    return pp->cached[n];
}

void SSLAlgorithm::resetDoa()
{
    pp->member->resetDoa();
}

}  // namespace mode
}  // namespace vexal
