/*
 * Checks that the bypass stages hand their input on unchanged or report zero. Each test builds
 * stages with fixed channel and bin counts, feeds them known values and compares exactly, since a
 * plain copy leaves no rounding to allow for. Matrix data is set up by fillDistinct and judged by
 * sameContent; the gain control test works on interleaved float vectors instead.
 */
#include "vexal/aec/AECBypass.h"
#include "vexal/agc/AGCBypass.h"
#include "vexal/bf/BFBypass.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/dr/DRBypass.h"
#include "vexal/ns/NSBypass.h"
#include "vexal/pf/PFBypass.h"
#include "vexal/ssl/SSLBypass.h"
#include "vexal/vad/VADBypass.h"

#include <gtest/gtest.h>

#include <vector>

using vexal::Complex;
using vexal::ComplexMatrix;

namespace {

// Makes a shifted or swapped cell show up in a comparison: with seed 1, row 1, column 2 becomes
// (103, -2). The imaginary part depends on the column alone, so rows are told apart by the real
// part.
void fillDistinct(ComplexMatrix* m, float seed)
{
    for (int i = 0; i < m->numRows(); ++i)
        for (int j = 0; j < m->numColumns(); ++j)
            m->set(i, j, seed + 100.0f * i + j, -seed - 0.5f * j);
}

// Loops over the size of a, so b must be at least as large; an empty a compares equal.
bool sameContent(const ComplexMatrix& a, const ComplexMatrix& b)
{
    for (int i = 0; i < a.numRows(); ++i)
        for (int j = 0; j < a.numColumns(); ++j)
            if (a.get(i, j).re != b.get(i, j).re || a.get(i, j).im != b.get(i, j).im)
                return false;
    return true;
}

TEST(PassThroughMembers, EchoCancellerCopiesMicrophonesAndLeavesEchoAlone)
{
    vexal::aec::AECBypass aec(3, 1, 7);
    ComplexMatrix mic(3, 7), ref(1, 7), nearend(3, 7), echo(3, 7), echoBefore(3, 7);
    fillDistinct(&mic, 1.0f);
    fillDistinct(&ref, 9.0f);
    fillDistinct(&echo, 5.0f);
    echoBefore.copy(&echo);

    aec.process(&mic, &ref, &nearend, &echo);
    EXPECT_TRUE(sameContent(nearend, mic));
    EXPECT_TRUE(sameContent(echo, echoBefore));

    ComplexMatrix micBefore(3, 7);
    micBefore.copy(&mic);
    // The second call runs in place, with the microphones as output too, and without a reference.
    aec.process(&mic, nullptr, &mic, &echo);
    EXPECT_TRUE(sameContent(mic, micBefore));
    EXPECT_EQ(aec.delay(), 0);
}

TEST(PassThroughMembers, GainControlCopiesEveryInterleavedSample)
{
    vexal::agc::AGCBypass agc(3, 160);
    // The extra last element holds -7, which must survive, as it lies one past the 480 samples of
    // the block.
    std::vector<float> in(3 * 160), out(3 * 160 + 1, -7.0f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.001f * static_cast<float>(i) - 0.2f;
    agc.process(in.data(), out.data());
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
    EXPECT_EQ(out.back(), -7.0f) << "wrote past the block";

    std::vector<float> same = in;
    agc.process(same.data(), same.data());
    EXPECT_EQ(same, in);
    EXPECT_EQ(agc.numChannels(), 3);
    EXPECT_EQ(agc.blockSize(), 160);
}

TEST(PassThroughMembers, BeamformerPassesTheFirstRows)
{
    vexal::bf::BFBypass bf(4, 1, 5);
    ComplexMatrix in(4, 5), out(1, 5);
    fillDistinct(&in, 2.0f);
    bf.process(&in, &out);
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(out.get(0, j).re, in.get(0, j).re);
        EXPECT_EQ(out.get(0, j).im, in.get(0, j).im);
    }
    EXPECT_EQ(bf.look(0), 0.0f);
    bf.setLook(0, 90.0f);
    // The look direction stays 0 even after setLook asked for 90.
    EXPECT_EQ(bf.look(0), 0.0f);
    EXPECT_EQ(bf.sslData(), nullptr);

    vexal::bf::BFBypass three(4, 3, 5);
    ComplexMatrix out3(3, 5), expected(3, 5);
    // The size of expected decides how much is taken: three rows of five, starting at row 0,
    // column 0.
    in.getSubMatrix(0, 0, &expected);
    three.process(&in, &out3);
    EXPECT_TRUE(sameContent(out3, expected));
}

TEST(PassThroughMembers, InPlaceStagesLeaveTheBlockUnchanged)
{
    ComplexMatrix data(2, 6), before(2, 6), ref(1, 6), echo(2, 6);
    fillDistinct(&data, 3.0f);
    before.copy(&data);
    vexal::dr::DRBypass dr(2, 6);
    vexal::ns::NSBypass ns(2, 1, 6);
    vexal::pf::PFBypass pf(2, 6);
    dr.process(&data);
    ns.process(&data, &ref, &echo);
    pf.process(&data);
    EXPECT_TRUE(sameContent(data, before));
}

TEST(PassThroughMembers, DetectorAndLocaliserReportNothing)
{
    vexal::vad::VADBypass vad(4, 2, 8);
    vexal::ssl::SSLBypass ssl(4, 2, 8);
    ComplexMatrix data(4, 8);
    fillDistinct(&data, 1.0f);
    vad.process(&data);
    ssl.process(&data);
    for (int n = 0; n < 2; ++n) {
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(vad.binProb(n, k), 0.0f);
        EXPECT_EQ(vad.look(n), 0.0f);
        // The values of -5 are markers: doa must return 0 and leave both output arguments
        // unwritten.
        int index = -5;
        float value = -5.0f;
        EXPECT_EQ(ssl.doa(n, &index, &value), 0.0f);
        EXPECT_EQ(index, -5);
        EXPECT_EQ(value, -5.0f);
    }
}

}  // namespace
