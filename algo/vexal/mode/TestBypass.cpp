/*
 * Filters the incoming block in place, aligns it if an aligner was built, and copies a run of
 * channels chosen by kind to the output. Without an output buffer process returns at once, so the
 * filters do not advance either.
 */
#include "vexal/mode/TestBypass.h"

#include "vexal/aec/TDE.h"
#include "vexal/mode/DelayAligner.h"
#include "vexal/mode/HPF.h"
#include "vexal/util/Error.h"

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, TestBypass";

}  // namespace

TestBypass::TestBypass(const Params* params, int kind) : params(params), kind(kind)
{
    const Params& p = *params;
    int required = 0;
    switch (kind) {
    case 0: required = p.nummics + p.numrefs; break;
    case 1: required = p.nummics; break;
    case 2: required = p.numrefs; break;
    default: raiseError(kPrefix, "Unknown bypass item: %d", kind);
    }
    // process writes as many channels per frame as kind selects, so numouts must match that count
    // for the output layout to be right.
    if (p.numouts != required)
        raiseError(kPrefix, "No. of outputs not match: %d, %d", p.numouts, required);
    hpf = new HPF(p.nummics + p.numrefs, p.hpf_power);
    // The destructor does not run for a constructor that throws, so hpf has to be freed here.
    try {
        tde = buildDelayAligner(p);
    } catch (...) {
        delete hpf;
        throw;
    }
}

TestBypass::~TestBypass()
{
    delete tde;
    delete hpf;
}

int TestBypass::blockSize() const
{
    return testBlockSize(params);
}

void TestBypass::process(float* block, float* out)
{
    if (!out)
        return;
    const int n = blockSize();
    const int numchs = params->nummics + params->numrefs;
    hpf->process(block, block, n);
    if (tde)
        tde->process(block, block);
    // With 4 mics, 2 references and kind 2, first is 4 and count is 2, so out[f * 2 + c] takes
    // block[f * 6 + 4 + c].
    const int first = kind == 2 ? params->nummics : 0;
    const int count = kind == 0 ? numchs : (kind == 1 ? params->nummics : params->numrefs);
    for (int f = 0; f < n; ++f)
        for (int c = 0; c < count; ++c)
            out[f * count + c] = block[f * numchs + first + c];
}

void TestBypass::report() {}

}  // namespace mode
}  // namespace vexal
