/*
 * Runs a configured list of measurements over the same audio. The constructor builds one item per
 * entry of the list, process() decimates a block once and passes it to each item in turn, and the
 * destructor prints the results. The items keep the params pointer and still read it while
 * reporting, so the record has to be alive at destruction.
 */
#include "vexal/mode/TestMode.h"

#include "vexal/Params.h"
#include "vexal/mode/Decimator.h"
#include "vexal/mode/TestAmpDiff.h"
#include "vexal/mode/TestBypass.h"
#include "vexal/mode/TestDiscontinuity.h"
#include "vexal/mode/TestERLE.h"
#include "vexal/mode/TestFreq.h"
#include "vexal/mode/TestPhaseDiff.h"
#include "vexal/mode/TestSaturation.h"
#include "vexal/mode/TestSimilarity.h"
#include "vexal/util/Error.h"

#include <cstdio>

namespace vexal {
namespace mode {

namespace {

const char* const kPrefix = "vexal, TestMode";
constexpr int kMaxItems = 100;

TestItem* makeItem(const Params* params, int number)
{
    switch (number) {
    case 0:
    case 1:
    case 2: return new TestBypass(params, number);
    case 100: return new TestSaturation(params);
    case 101: return new TestDiscontinuity(params);
    case 102: return new TestSimilarity(params);
    case 103: return new TestAmpDiff(params);
    case 104: return new TestPhaseDiff(params);
    case 105: return new TestFreq(params);
    case 200: return new TestERLE(params);
    default: raiseError(kPrefix, "Unknown test item: %d", number);
    }
}

}  // namespace

TestMode::TestMode(const Params* params) : params(params)
{
    const Params& p = *params;
    try {
        decimator = new Decimator(p.nummics + p.numrefs, p.fsin);
        int count = 0;
        // The list ends at the first negative entry or after kMaxItems entries: 100, 102, -1 gives
        // two items.
        while (count < kMaxItems && p.test_items[count] >= 0)
            ++count;
        if (count > 0)
            items = new TestItem*[count]();
        for (int i = 0; i < count; ++i) {
            items[i] = makeItem(params, p.test_items[i]);
            // Raised only once the item exists. If makeItem() throws at i = 2, numItems is 2 and
            // release() deletes items 0 and 1 only.
            numItems = i + 1;
        }
    } catch (...) {
        release();
        throw;
    }
}

// Prints the tables in list order, with a separator between items but not after the last, and
// deletes each item after its report.
TestMode::~TestMode()
{
    delete decimator;
    decimator = nullptr;
    for (int i = 0; i < numItems; ++i) {
        items[i]->report();
        if (i + 1 < numItems)
            std::printf("\n----------------------------------------------\n\n");
        delete items[i];
        items[i] = nullptr;
    }
    std::fflush(stdout);
    // The items are deleted and numItems still covers their slots, which are null by now, so this
    // only frees the array itself.
    release();
}

// Frees without reporting: a construction that failed part way prints nothing.
void TestMode::release()
{
    delete decimator;
    decimator = nullptr;
    for (int i = 0; i < numItems; ++i)
        delete items[i];
    delete[] items;
    items = nullptr;
    numItems = 0;
}

int TestMode::numMics() const
{
    return params->nummics;
}

int TestMode::numRefs() const
{
    return params->numrefs;
}

int TestMode::numOuts() const
{
    return params->numouts;
}

int TestMode::inputBlockSize() const
{
    // The product must stay in single precision: 48000 x 0.01f rounds to exactly 480, while in
    // double it falls just short and would truncate to 479.
    return static_cast<int>(static_cast<float>(params->fsin) * params->block_size);
}

int TestMode::outputBlockSize() const
{
    return static_cast<int>(static_cast<float>(params->fsout) * params->block_size);
}

int TestMode::delay() const
{
    return 0;
}

void TestMode::lock(int, const float*) {}

void TestMode::unlock(int) {}

float TestMode::look(int)
{
    return 0.0f;
}

void TestMode::setLook(int, float) {}

void TestMode::process(float* block, float* out)
{
    decimator->process(block, block, inputBlockSize());
    // Items share one buffer, so one that filters in place changes what the items listed after it
    // measure. The order of the list therefore affects results.
    for (int i = 0; i < numItems; ++i)
        items[i]->process(block, out);
}

void TestMode::markNonFinite(int channel)
{
    for (int i = 0; i < numItems; ++i)
        items[i]->markNonFinite(channel);
}

float TestMode::doa(int)
{
    return 0.0f;
}

void TestMode::resetDoa() {}

float TestMode::volume(int)
{
    return 0.0f;
}

float TestMode::prob(int)
{
    return 0.0f;
}

// Nothing is written or read, so the sums held by the items are not carried over by a save and
// load.
void TestMode::save(std::ostream&) {}

void TestMode::load(std::istream&) {}

}  // namespace mode
}  // namespace vexal
