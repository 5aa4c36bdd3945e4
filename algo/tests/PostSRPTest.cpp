/*
 * Runs the whole engine from text settings with two or three microphones and checks two things:
 * the direction reported for each output after separation, and the refusal of settings the
 * direction search or the beamformer cannot serve. The direction tests push blocks through
 * process() first and read doa() only afterwards, so they judge the estimate left by the last
 * block. The refusal tests never process audio: building the engine must already fail, and the
 * full error text is compared.
 */
#include "ModeTestSupport.h"
#include "SeparationRecording.h"
#include "vexal/Vexal.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/mode/BFAlgorithm.h"
#include "vexal/mode/SSLAlgorithm.h"
#include "vexal/mode/VADAlgorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace modetest;

namespace {

// Two microphones 5 cm apart on the y axis: a half circle of directions is unambiguous.
const std::string kStereoIva =
    "mode = 4\nhpf_power = 0\ninit_time = 0\naec_algorithm = 0\nagc_algorithm = 0\nnummics = 2\nnumrefs = 0\n"
    "numouts = 2\nmiccoor = \n0 -0.025 0\n0 0.025 0\nssl_algorithm = 100\nssl_halfscan = 1\n"
    "ssl_f_low = 300\n";

// Distance between two directions in degrees, from 0 to 180, taken the short way round: 170 and
// -170 differ by 340, which becomes 20.
double angleError(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

}  // namespace

TEST(PostSRP, EachOutputPointsAtTheTalkerItHolds)
{
    testsupport::TwoTalkerSetup setup;
    setup.mics = {{0.0f, -0.025f, 0.0f}, {0.0f, 0.025f, 0.0f}};
    setup.azimuth[0] = 30.0f;
    setup.azimuth[1] = -50.0f;
    setup.seconds = 12.0;
    const testsupport::TwoTalkerRecording rec = testsupport::makeTwoTalkers(setup);
    // The beamformers whose steering data pass through a separating stage over the subband bins.
    for (const char* bf : {"bf_algorithm = 500\n", "bf_algorithm = 402\nbf_level = 2\n", "bf_algorithm = 403\n"}) {
        auto p = paramsFrom(kStereoIva + bf);
        vexal::Vexal engine(*p);
        std::vector<float> out(static_cast<size_t>(engine.outputBufferSize()));
        // Only whole blocks of 160 frames are fed; a shorter rest at the end is dropped. The
        // samples are interleaved, hence the factor 2 in the offset.
        for (int start = 0; start + 160 <= rec.frames; start += 160)
            engine.process(rec.mixture.data() + static_cast<size_t>(start) * 2, out.data());
        const float d0 = engine.doa(0), d1 = engine.doa(1);
        std::printf("%s directions %.0f and %.0f\n", bf, d0, d1);
        // One output per talker, in either order.
        const double straight = std::max(angleError(d0, 30.0), angleError(d1, -50.0));
        // The worse of the two errors counts for each pairing, and the better pairing is judged.
        // Directions -48 and 33 give 83 straight and 3 crossed, which passes; 30 on both outputs
        // gives 80 either way, so two outputs on one talker fail.
        const double crossed = std::max(angleError(d0, -50.0), angleError(d1, 30.0));
        EXPECT_LE(std::min(straight, crossed), 10.0) << bf << d0 << " " << d1;
    }
}

TEST(PostSRP, BeamformerWithoutSteeringDataReportsZero)
{
    // The subband IVA beamformer keeps no steering data.
    auto p = paramsFrom(kStereoIva + "bf_algorithm = 401\n");
    vexal::Vexal engine(*p);
    std::vector<float> in(static_cast<size_t>(engine.inputBufferSize()), 0.1f), out(static_cast<size_t>(engine.outputBufferSize()));
    for (int b = 0; b < 5; ++b)
        engine.process(in.data(), out.data());
    EXPECT_EQ(engine.doa(0), 0.0f);
    EXPECT_EQ(engine.doa(1), 0.0f);
}

TEST(PostSRP, ConfigurationsItCannotServeAreRefused)
{
    struct Case {
        std::string conf;
        std::string error;
    };
    // These lines are appended to settings that already hold ssl_f_low = 300. The last case sets
    // it again and expects 3000 in the message, so the later line has to win.
    const Case cases[] = {
        {"bf_algorithm = 500\nssl_numscans = 1\n", "vexal, SSLAlgorithm: At least 2 scan points required: 1"},
        {"bf_algorithm = 500\nssl_elevation = 95\n", "vexal, SSLAlgorithm: Elevation out of range: 95.000000"},
        {"bf_algorithm = 500\nssl_f_low = 3000\nssl_f_high = 2000\n",
         "vexal, SSLAlgorithm: Illegal frequency range: 3000, 2000"},
    };
    for (const Case& c : cases) {
        auto p = paramsFrom(kStereoIva + c.conf);
        EXPECT_EQ(errorOf([&] { vexal::Vexal v(*p); }), c.error) << c.conf;
    }
}

TEST(BeamformerHolder, IvaSettingsItCannotTakeAreRefused)
{
    struct Case {
        std::string conf;
        std::string error;
    };
    const std::string base = "mode = 4\nhpf_power = 0\naec_algorithm = 0\nagc_algorithm = 0\nnumrefs = 0\n";
    // Each case breaks one rule only: the negative length -2 comes with 3 outputs for 3
    // microphones, so that the check for equal counts cannot be what refuses it.
    const Case cases[] = {
        {"nummics = 2\nnumouts = 2\nbf_algorithm = 401\nblock_size = 0.02\n",
         "vexal, BFAlgorithm: 160 bins required: 320"},
        {"nummics = 2\nnumouts = 2\nbf_algorithm = 402\nbf_power = -1\n",
         "vexal, BFAlgorithm: Negative filter length: -1"},
        {"nummics = 3\nnumouts = 3\nbf_algorithm = 500\nbf_power = -2\n",
         "vexal, BFAlgorithm: Negative filter length: -2"},
        {"nummics = 3\nnumouts = 2\nbf_algorithm = 500\n",
         "vexal, BFAlgorithm: Equal no. of mics and outputs required: 3, 2"},
    };
    for (const Case& c : cases) {
        auto p = paramsFrom(base + c.conf);
        EXPECT_EQ(errorOf([&] { vexal::Vexal v(*p); }), c.error) << c.conf;
    }
}
