/*
 * Measures the RMS or peak level of the channels in an interleaved block and keeps the latest
 * result for each. The constructor validates the settings, fixes the reference level and allocates
 * the readings; calculate overwrites them and volume only looks them up. Type and channel counts
 * are read from params again on each call, whereas the reference and the number of readings stay
 * as constructed.
 */
#include "vexal/mode/VolumeCalculator.h"

#include "vexal/Params.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

#include <cmath>

namespace vexal {
namespace mode {

struct VolumeCalculatorPrivate {
    const Params* params;
    int blocksize;
    float reference;
    int numreadings;
    float* readings;
};

VolumeCalculator::VolumeCalculator(const Params* params, int blocksize)
{
    VEXAL_ASSERT(blocksize > 0);
    if (params->volume_type < 0 || params->volume_type > 4)
        raiseError("vexal, VolumeCalculator", "Unknown volume type: %d", params->volume_type);
    if (params->volume_position < 0 || params->volume_position > 2)
        raiseError("vexal, VolumeCalculator", "Unknown volume position: %d", params->volume_position);
    pp = new VolumeCalculatorPrivate;
    pp->params = params;
    pp->blocksize = blocksize;
    pp->reference = 1.0f;
    // agc_level counts as decibels below 1.0: a level of 20 gives sqrt(10^-2) = 0.1.
    if (params->agc_algorithm != 0 && params->volume_position == 2)
        pp->reference = std::sqrt(std::pow(10.0f, -static_cast<float>(params->agc_level) / 10.0f));
    // Positions 1 and 2 measure numouts channels, which may exceed the inputs.
    const int inputs = params->nummics + params->numrefs;
    pp->numreadings = inputs > params->numouts ? inputs : params->numouts;
    // The trailing parentheses zero the readings, so volume returns 0 before the first calculate.
    pp->readings = new float[pp->numreadings > 0 ? pp->numreadings : 1]();
}

VolumeCalculator::~VolumeCalculator()
{
    delete[] pp->readings;
    delete pp;
}

void VolumeCalculator::calculate(const float* block)
{
    const Params* p = pp->params;
    const int type = p->volume_type;
    if (type == 0)
        return;
    int count;
    int stride;
    // References are not measured but still widen the stride: with 4 microphones and 2 references,
    // sample 3 of channel 1 sits at 3 * 6 + 1 = 19.
    if (p->volume_position == 0) {
        count = p->nummics;
        stride = p->nummics + p->numrefs;
    } else {
        count = p->numouts;
        stride = p->numouts;
    }
    VEXAL_ASSERT(count <= pp->numreadings);
    const int n = pp->blocksize;
    const float ref = pp->reference;
    for (int c = 0; c < count; ++c) {
        float reading;
        if (type == 1 || type == 3) {
            float s = 0.0f;
            for (int j = 0; j < n; ++j) {
                const float x = block[static_cast<size_t>(j) * stride + c];
                s = s + x * x;
            }
            reading = std::sqrt(s / static_cast<float>(n));
        } else {
            reading = 0.0f;
            for (int j = 0; j < n; ++j) {
                const float x = std::fabs(block[static_cast<size_t>(j) * stride + c]);
                if (x > reading)
                    reading = x;
            }
        }
        // Types 3 and 4 express the RMS or the peak as a percentage of the reference, capped at
        // 100: with ref 0.1, a level of 0.05 reads 50 and 0.3 reads 100.
        if (type >= 3)
            reading = 100.0f * (reading < ref ? reading : ref) / ref;
        pp->readings[c] = reading;
    }
}

float VolumeCalculator::volume(int n) const
{
    VEXAL_ASSERT(n >= 0 && n < pp->numreadings);
    return pp->readings[n];
}

}  // namespace mode
}  // namespace vexal
