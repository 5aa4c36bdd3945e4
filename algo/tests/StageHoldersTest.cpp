/*
 * Builds the stage holders from configuration text and checks which algorithm numbers they accept,
 * which error text a refusal gives, and how accepted stages behave. paramsFrom() turns the text
 * into a Params, the holders are constructed on it, and errorOf() yields the message or an empty
 * string. The VAD holder comes before the stages that take a pointer to it, so the order of
 * construction is constrained and also decides which error is seen first. Later tests pass blocks
 * through the suppressor and the pass-through stages and compare delays, sizes and values.
 */
#include "ConfigTestSupport.h"

#include "vexal/Params.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/mode/AECAlgorithm.h"
#include "vexal/mode/AGCAlgorithm.h"
#include "vexal/mode/BFAlgorithm.h"
#include "vexal/mode/DRAlgorithm.h"
#include "vexal/mode/NSAlgorithm.h"
#include "vexal/mode/PFAlgorithm.h"
#include "vexal/mode/SSLAlgorithm.h"
#include "vexal/mode/VADAlgorithm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testsupport::errorOf;
using testsupport::paramsFrom;
using vexal::ComplexMatrix;
using vexal::Params;
using namespace vexal::mode;

namespace {

constexpr int kBins = 160;

// Every stage a pass-through unless the case's text says otherwise.
const char* const kBase = "aec_algorithm = 0\nagc_algorithm = 0\n";

// Builds the holders the way a mode does and returns the first error, or "".
std::string buildAll(const std::string& text)
{
    // The case's text follows the base text and may set the same key again. The later line wins,
    // which is how aec_algorithm = 999 takes effect after the 0 in the base.
    std::unique_ptr<Params> p = paramsFrom(std::string(kBase) + text);
    return errorOf([&] {
        // Construction stops at the first refusal, so this order picks the message. With numouts =
        // 0 both the VAD and the gain control would refuse, and the table expects the VAD's text
        // because it is built earlier.
        AECAlgorithm aec(p.get(), kBins);
        DRAlgorithm dr(p.get(), kBins);
        VADAlgorithm vad(p.get(), kBins, nullptr);
        BFAlgorithm bf(p.get(), &vad);
        SSLAlgorithm ssl(p.get(), &vad, &bf);
        NSAlgorithm ns(p.get(), p->numouts, kBins, 0, 0, &vad);
        PFAlgorithm pf(p.get(), &vad);
        AGCAlgorithm agc(p.get());
    });
}

// Compares whole messages, so a line break at the end counts: the AGC and DR texts for unknown
// numbers have one, the VAD and SSL texts do not.
TEST(StageHolders, FactoriesChooseOrRefuseByNumber)
{
    struct Case {
        const char* config;
        const char* error;  // "" when every holder builds
    };
    // Beamformers 2 and 200 answer that a VAD is required although buildAll() passes a holder, so
    // a holder around a pass-through VAD is not enough. The output limit holds even with
    // bf_algorithm = 0: 4 outputs on 3 microphones are refused.
    const Case cases[] = {
        {"", ""},
        {"nummics = 4\nnumrefs = 0\nnumouts = 1\n", ""},
        // Without references the echo canceller is the pass-through, whatever the number.
        {"numrefs = 0\naec_algorithm = 999\n", ""},
        {"numrefs = 1\naec_algorithm = 999\n", "vexal, AECAlgorithm: Unsupported AEC algorithm: 999"},
        {"numrefs = 3\naec_algorithm = 201\n", "vexal, AECAlgorithm: Mono or stereo references required: 3"},
        {"numrefs = 3\naec_algorithm = 202\n", "vexal, AECAlgorithm: Mono or stereo references required: 3"},
        {"numrefs = 2\naec_algorithm = 201\naec_level = -1\n", ""},
        {"numrefs = 1\naec_algorithm = 202\n", ""},
        {"numrefs = 3\naec_algorithm = 101\n", ""},
        {"numrefs = 3\naec_algorithm = 100\n", ""},
        {"agc_algorithm = 4\n", "vexal, AGCAlgorithm: Unknown AGC algorithm: 4\n"},
        {"dr_algorithm = 9\n", "vexal, DRAlgorithm: Unknown deverberation algorithm: 9\n"},
        {"vad_algorithm = 7\n", "vexal, VADAlgorithm: Unknown VAD algorithm: 7"},
        {"vad_algorithm = 3\n", "vexal, VADAlgorithm: Pilot information required."},
        {"vad_algorithm = 100\nnumouts = 2\n", "vexal, VADAlgorithm: Mono output required: 2"},
        {"bf_algorithm = 77\n", "vexal, BFAlgorithm: Unsupported beamforming algorithm: 77"},
        {"bf_algorithm = 2\n", "vexal, BFAlgorithm: VAD required"},
        {"bf_algorithm = 200\n", "vexal, BFAlgorithm: VAD required"},
        {"nummics = 3\nnumouts = 2\nbf_algorithm = 401\n", "vexal, BFAlgorithm: Stereo inputs required: 3"},
        {"nummics = 2\nnumouts = 1\nbf_algorithm = 402\n", "vexal, BFAlgorithm: Stereo outputs required: 1"},
        {"numouts = 2\nbf_algorithm = 303\n", "vexal, BFAlgorithm: Mono output required: 2"},
        {"nummics = 4\nnumouts = 2\nbf_algorithm = 500\n",
         "vexal, BFAlgorithm: Equal no. of mics and outputs required: 4, 2"},
        // A single microphone takes the pass-through, even for an unknown number.
        {"nummics = 1\nbf_algorithm = 77\n", ""},
        {"nummics = 1\nnumouts = 2\n", "vexal, BFAlgorithm: No. of outputs exceeds no. of mics: 2, 1"},
        {"nummics = 3\nnumouts = 4\nbf_algorithm = 0\n", "vexal, BFAlgorithm: No. of outputs exceeds no. of mics: 4, 3"},
        {"ssl_algorithm = 5\n", "vexal, SSLAlgorithm: Unknown SSL algorithm: 5"},
        {"numrefs = 0\nns_algorithm = 1\n", ""},
        {"numrefs = 0\nns_algorithm = 7\n", "vexal, NSAlgorithm: Unsupported NS algorithm: 7"},
        {"pf_algorithm = 9\n", "vexal, PFAlgorithm: Unsupported PF algorithm: 9"},
        // Counts a configuration can set to zero are refused before any member is built.
        {"nummics = 0\n", "vexal, AECAlgorithm: No. of mics must be positive: 0"},
        {"nummics = 0\nnumrefs = 0\n", "vexal, AECAlgorithm: No. of mics must be positive: 0"},
        {"numouts = 0\n", "vexal, VADAlgorithm: No. of outputs must be positive: 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildAll(c.config), c.error) << c.config;
}

// Builds the holders singly, because in buildAll() the echo canceller would refuse first and hide
// these checks. Both counts are zero, so the VAD's message also shows that it tests microphones
// before outputs.
TEST(StageHolders, EachHolderRefusesZeroCountsOnItsOwn)
{
    std::unique_ptr<Params> p = paramsFrom(std::string(kBase) + "nummics = 0\nnumouts = 0\n");
    EXPECT_EQ(errorOf([&] { DRAlgorithm dr(p.get(), kBins); }), "vexal, DRAlgorithm: No. of mics must be positive: 0");
    EXPECT_EQ(errorOf([&] { VADAlgorithm vad(p.get(), kBins, nullptr); }),
              "vexal, VADAlgorithm: No. of mics must be positive: 0");
    EXPECT_EQ(errorOf([&] { AGCAlgorithm agc(p.get()); }), "vexal, AGCAlgorithm: No. of outputs must be positive: 0");
}

// Pilots are present here but too few. With two outputs and no pilots, number 100 gives the mono
// output error in the table above; with pilots the channel counts are compared first, so the order
// of those checks shows in the message.
TEST(StageHolders, PilotDetectorsNeedOnePilotPerOutput)
{
    std::unique_ptr<Params> p = paramsFrom(std::string(kBase) + "numouts = 2\nnumpilots = 1\n");
    vexal::Vector pilots(1);
    for (const char* number : {"3", "100"}) {
        p->set("vad_algorithm", number);
        EXPECT_EQ(errorOf([&] { VADAlgorithm vad(p.get(), kBins, &pilots); }),
                  "vexal, VADAlgorithm: Equal no. of output and pilot channels required: 2, 1")
            << number;
    }
}

// The channel count is a constructor argument, separate from numouts, and the microphones bound
// it: 3 channels on 2 microphones are refused, while 2, the limit itself, are accepted.
TEST(StageHolders, SuppressorRefusesMoreChannelsThanEchoRows)
{
    std::unique_ptr<Params> p = paramsFrom("nummics = 2\nnumrefs = 1\n");
    VADAlgorithm vad(p.get(), kBins, nullptr);
    EXPECT_EQ(errorOf([&] { NSAlgorithm ns(p.get(), 3, kBins, 0, 0, &vad); }),
              "vexal, NSAlgorithm: No. of channels exceeds no. of mics: 3, 2");
    EXPECT_EQ(errorOf([&] { NSAlgorithm ns(p.get(), 2, kBins, 0, 0, &vad); }), "");
}

// The real part tells blocks apart and the imaginary part tells cells apart: row 2, column 5 gets
// 2 * 1000 + 5 = 2005. Positions stay distinct up to 1000 columns.
void fillBlock(ComplexMatrix* m, float tag)
{
    for (int i = 0; i < m->numRows(); ++i)
        for (int k = 0; k < m->numColumns(); ++k)
            m->set(i, k, tag, static_cast<float>(i * 1000 + k));
}

// The suppressor holder lines references and echo up with the signal it suppresses.
TEST(StageHolders, SuppressorDelaysReferencesAndEchoByWholeBlocks)
{
    std::unique_ptr<Params> p = paramsFrom("nummics = 3\nnumrefs = 2\nnumouts = 2\n");
    VADAlgorithm vad(p.get(), 8, nullptr);
    struct Case {
        int refdelay;
        int echodelay;
    };
    // Either delay is the longer one in turn, so swapping them would show, and {0, 0} checks that
    // a block is available in the same call that brought it.
    for (const Case c : {Case{2, 1}, Case{0, 0}, Case{1, 3}}) {
        NSAlgorithm ns(p.get(), 2, 8, c.refdelay, c.echodelay, &vad);
        ComplexMatrix nearend(2, 8), ref(2, 8), echo(3, 8);
        for (int block = 0; block < 6; ++block) {
            fillBlock(&ref, 10.0f + block);
            fillBlock(&echo, 20.0f + block);
            ns.process(&nearend, &ref, &echo);
            const ComplexMatrix* r = ns.delayedRefs();
            const ComplexMatrix* e = ns.delayedEcho();
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(r->numRows(), 2);
            ASSERT_EQ(e->numRows(), 3);
            // With refdelay 2, blocks 0 and 1 read zero and block 3 reads 10 + (3 - 2) = 11, the
            // tag of block 1.
            const float wantRef = block >= c.refdelay ? 10.0f + (block - c.refdelay) : 0.0f;
            const float wantEcho = block >= c.echodelay ? 20.0f + (block - c.echodelay) : 0.0f;
            EXPECT_EQ(r->get(1, 7).re, wantRef) << "block " << block << " refdelay " << c.refdelay;
            EXPECT_EQ(e->get(2, 5).re, wantEcho) << "block " << block << " echodelay " << c.echodelay;
            EXPECT_EQ(e->get(2, 5).im, block >= c.echodelay ? 2005.0f : 0.0f);
        }
    }
}

// With no references process() takes a null pointer and delayedRefs() stays null, even though a
// reference delay of 1 was requested. The near end is processed in place, so a copy is taken first
// to compare with.
TEST(StageHolders, SuppressorWithoutReferencesPassesNoReference)
{
    std::unique_ptr<Params> p = paramsFrom("nummics = 2\nnumrefs = 0\nns_algorithm = 2\n");
    VADAlgorithm vad(p.get(), 8, nullptr);
    NSAlgorithm ns(p.get(), 1, 8, 1, 1, &vad);
    ComplexMatrix nearend(1, 8), echo(2, 8), before(1, 8);
    fillBlock(&nearend, 4.0f);
    before.copy(&nearend);
    ns.process(&nearend, nullptr, &echo);
    EXPECT_EQ(ns.delayedRefs(), nullptr);
    EXPECT_EQ(nearend.get(0, 3).re, before.get(0, 3).re);
}

TEST(StageHolders, PassThroughStagesReportZeroDelayAndSilence)
{
    std::unique_ptr<Params> p = paramsFrom(std::string(kBase) + "nummics = 4\nnumouts = 2\nfsout = 16000\n"
                                                                 "block_size = 0.03\n");
    AECAlgorithm aec(p.get(), kBins);
    DRAlgorithm dr(p.get(), kBins);
    VADAlgorithm vad(p.get(), kBins, nullptr);
    BFAlgorithm bf(p.get(), &vad);
    SSLAlgorithm ssl(p.get(), &vad, &bf);
    PFAlgorithm pf(p.get(), &vad);
    AGCAlgorithm agc(p.get());
    EXPECT_EQ(aec.delay() + dr.delay() + vad.delay() + bf.delay() + pf.delay() + agc.delay(), 0);
    // 0.03 s at the output rate of 16000 gives 480 samples.
    EXPECT_EQ(agc.blockSize(), 480);
    EXPECT_EQ(agc.numChannels(), 2);
    EXPECT_EQ(bf.numOuts(), 2);
    EXPECT_EQ(pf.numChannels(), 2);

    EXPECT_EQ(ssl.doa(1), 0.0f);
    // The input is non-zero, so the zeros below show that these stages ignore it rather than
    // merely start at zero.
    ComplexMatrix mics(4, kBins);
    fillBlock(&mics, 1.0f);
    vad.process(&mics);
    ssl.process(&mics);
    EXPECT_EQ(vad.prob(0), 0.0f);
    EXPECT_EQ(vad.prob(1), 0.0f);
    EXPECT_EQ(ssl.doa(0), 0.0f);
}

}  // namespace
