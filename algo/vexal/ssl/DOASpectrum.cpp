/*
 * Holds a circular azimuth grid with one value per point and the index range that the peak search
 * visits. The constructor fills the grid, callers write scores through values() or setValueAt(),
 * and peak() then scans the range. Lookups by azimuth share indexOf(), so they agree on rounding
 * and wrapping.
 */
#include "vexal/ssl/DOASpectrum.h"

#include "vexal/ssl/Angles.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Numeric.h"

#include <cmath>
#include <vector>

namespace vexal {
namespace ssl {

struct DOASpectrumPrivate {
    int numscans;
    int azilower;
    int aziupper;
    std::vector<float> azimuths;
    std::vector<float> values;
};

DOASpectrum::DOASpectrum(int numscans) : pp(nullptr)
{
    VEXAL_ASSERT(numscans>0);
    pp = new DOASpectrumPrivate{numscans, 0, numscans - 1, std::vector<float>(static_cast<size_t>(numscans)),
                                std::vector<float>(static_cast<size_t>(numscans), 0.0f)};
    // Ends one step short of +180, which is the same direction as -180: 72 scans run from -180 to
    // 175.
    const float end = static_cast<float>(180.0 - 360.0 / numscans);
    linspace(-180.0f, end, pp->azimuths.data(), numscans);
}

DOASpectrum::~DOASpectrum()
{
    delete pp;
}

int DOASpectrum::numScans() const
{
    return pp->numscans;
}

// A one-point grid has no second point; its step is the whole circle.
float DOASpectrum::step() const
{
    if (pp->numscans < 2)
        return 360.0f;
    return pp->azimuths[1] - pp->azimuths[0];
}

int DOASpectrum::indexOf(float az) const
{
    const float w = wrapDegrees(az);
    const float v = static_cast<float>((static_cast<double>(w) + 180.0) / static_cast<double>(step()));
    // With a step of 5, azimuth 47 gives 45.4 and index 45. Azimuth 178 gives 71.6 and rounds to
    // 72, one past the last point, so it lands on index 0 at -180, its nearest neighbour on the
    // circle.
    const int i = static_cast<int>(std::floor(static_cast<double>(v) + 0.5));
    if (i < 0 || i > pp->numscans - 1)
        return 0;
    return i;
}

float DOASpectrum::azimuthAt(int index) const
{
    VEXAL_ASSERT(index>=0&&index<pp->numscans);
    return pp->azimuths[index];
}

float* DOASpectrum::azimuths()
{
    return pp->azimuths.data();
}

float* DOASpectrum::values()
{
    return pp->values.data();
}

void DOASpectrum::clear()
{
    for (float& v : pp->values)
        v = 0.0f;
}

void DOASpectrum::setRange(float azLow, float azHigh)
{
    // On 72 points, -90 and 90 give 18 and 54, both inclusive. The range does not wrap: peak()
    // walks upward from the low index.
    pp->azilower = indexOf(azLow);
    pp->aziupper = indexOf(azHigh);
}

void DOASpectrum::range(int* azilower, int* aziupper) const
{
    *azilower = pp->azilower;
    *aziupper = pp->aziupper;
}

void DOASpectrum::rangeAzimuths(float* azLow, float* azHigh) const
{
    *azLow = pp->azimuths[pp->azilower];
    *azHigh = pp->azimuths[pp->aziupper];
}

float DOASpectrum::peak(int* pidx, float* pval) const
{
    int best = 0;
    float bestValue = 0.0f;
    for (int i = pp->azilower; i <= pp->aziupper; ++i) {
        // Starting from 0 with a strict comparison passes over NaN too. If nothing qualifies,
        // index 0 is reported even when it lies outside the range.
        if (pp->values[i] > bestValue) {
            best = i;
            bestValue = pp->values[i];
        }
    }
    *pidx = best;
    *pval = pp->values[best];
    return pp->azimuths[best];
}

float DOASpectrum::valueAt(float az) const
{
    return pp->values[indexOf(az)];
}

int DOASpectrum::setValueAt(float az, float value)
{
    const int index = indexOf(az);
    pp->values[index] = value;
    return index;
}

}  // namespace ssl
}  // namespace vexal
