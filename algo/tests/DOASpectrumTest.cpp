/*
 * Checks a circular azimuth grid: n points from -180 degrees in steps of 360/n, the mapping of an
 * azimuth to its nearest point, the inclusive search range and the peak search inside it. The
 * tests write through values() or setValueAt() and read back through peak() or valueAt(), so the
 * range set beforehand decides which values can win.
 */
#include "vexal/ssl/DOASpectrum.h"

#include <gtest/gtest.h>

using vexal::ssl::DOASpectrum;

namespace {

TEST(DOASpectrum, GridRunsFromMinus180WithoutPlus180)
{
    DOASpectrum s(36);
    EXPECT_EQ(s.numScans(), 36);
    EXPECT_FLOAT_EQ(s.step(), 10.0f);
    for (int i = 0; i < 36; ++i)
        EXPECT_NEAR(s.azimuthAt(i), -180.0f + 10.0f * i, 1e-4f) << i;
    EXPECT_EQ(s.azimuths()[35], 170.0f);

    DOASpectrum fine(360);
    EXPECT_EQ(fine.azimuthAt(0), -180.0f);
    EXPECT_EQ(fine.azimuthAt(359), 179.0f);
}

// With 36 points the expected index is floor((az + 180) / 10 + 0.5) modulo 36. So 5 gives 19 and
// -5 gives 18, a tie going to the higher azimuth, while 175 gives 36, which folds to 0.
TEST(DOASpectrum, IndexOfRoundsHalfUpAndFoldsTheSeamToZero)
{
    DOASpectrum s(36);
    struct Case {
        float az;
        int index;
    };
    const Case cases[] = {
        {5.0f, 19}, {-175.0f, 1}, {175.0f, 0}, {180.0f, 0}, {-180.0f, 0}, {365.0f, 19},
        {0.0f, 18}, {4.9f, 18},   {-5.0f, 18}, {170.0f, 35}, {-90.0f, 9}, {90.0f, 27},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.indexOf(c.az), c.index) << c.az;
}

TEST(DOASpectrum, RangeIncludesBothEnds)
{
    DOASpectrum s(36);
    int lo = -1, hi = -1;
    s.range(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 35);
    s.setRange(-90.0f, 90.0f);
    s.range(&lo, &hi);
    EXPECT_EQ(lo, 9);
    EXPECT_EQ(hi, 27);
    float azLow = 0.0f, azHigh = 0.0f;
    s.rangeAzimuths(&azLow, &azHigh);
    EXPECT_FLOAT_EQ(azLow, -90.0f);
    EXPECT_FLOAT_EQ(azHigh, 90.0f);

    s.values()[9] = 2.0f;
    s.values()[27] = 3.0f;
    s.values()[28] = 9.0f;  // outside the range
    int idx = -1;
    float val = 0.0f;
    EXPECT_FLOAT_EQ(s.peak(&idx, &val), 90.0f);
    EXPECT_EQ(idx, 27);
    EXPECT_EQ(val, 3.0f);
}

TEST(DOASpectrum, PeakPrefersTheLowestIndexAndFallsBackToIndexZero)
{
    DOASpectrum s(36);
    s.setRange(-90.0f, 90.0f);
    int idx = -1;
    float val = -1.0f;
    // No value in the range is above zero, so index 0 is reported although it lies outside 9 ..
    // 27.
    EXPECT_EQ(s.peak(&idx, &val), -180.0f);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(val, 0.0f);

    // Negative values in the range never win; index 0 and its value are reported.
    s.values()[0] = -4.0f;
    s.values()[12] = -1.0f;
    EXPECT_EQ(s.peak(&idx, &val), -180.0f);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(val, -4.0f);

    s.values()[12] = 5.0f;
    s.values()[20] = 5.0f;
    EXPECT_FLOAT_EQ(s.peak(&idx, &val), -60.0f);
    EXPECT_EQ(idx, 12);

    s.clear();
    EXPECT_EQ(s.peak(&idx, &val), -180.0f);
    EXPECT_EQ(val, 0.0f);
}

TEST(DOASpectrum, ValuesAreReachedByAzimuth)
{
    DOASpectrum s(72);
    EXPECT_EQ(s.setValueAt(182.0f, 7.0f), 0);  // wraps to -178, nearest -180
    EXPECT_EQ(s.values()[0], 7.0f);
    // The step is 5 here: (47 + 180) / 5 = 45.4 rounds to 45, the point at 45 degrees read next.
    EXPECT_EQ(s.setValueAt(47.0f, 2.0f), 45);
    EXPECT_EQ(s.valueAt(45.0f), 2.0f);
}

TEST(DOASpectrum, OnePointGridSpansTheWholeCircle)
{
    DOASpectrum s(1);
    EXPECT_EQ(s.step(), 360.0f);
    EXPECT_EQ(s.azimuthAt(0), -180.0f);
    EXPECT_EQ(s.indexOf(0.0f), 0);
    EXPECT_EQ(s.indexOf(-180.0f), 0);
    // With a step of 360, 90 degrees rounds to index 1 and folds to 0, so both ends meet.
    s.setRange(-90.0f, 90.0f);
    int lo = -1, hi = -1;
    s.range(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
}

}  // namespace
