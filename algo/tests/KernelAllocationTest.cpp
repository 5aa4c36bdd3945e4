// Counts calls of the global allocation functions around the per-block calls
// of the kernels and block filters: none of them may allocate. The bytes they
// are asked for check the state estimates that length settings are refused by.

#include "BlasTestSupport.h"
#include "ConfigTestSupport.h"

#include "vexal/Params.h"
#include "vexal/aec/OneLevelAEC.h"
#include "vexal/aec/TwoLevelAEC.h"
#include "vexal/bf/KWSMVDR.h"
#include "vexal/bf/PilotIVA.h"
#include "vexal/bf/PilotPMWF.h"
#include "vexal/bf/StereoIVA.h"
#include "vexal/bf/StereoIVAV4.h"
#include "vexal/bf/StereoPilotPMWF.h"
#include "vexal/bf/TwoLevelIVA.h"
#include "vexal/blas/BLAS.h"
#include "vexal/dr/TwoLevelDR.h"
#include "vexal/mode/BFAlgorithm.h"
#include "vexal/mode/VADAlgorithm.h"
#include "vexal/ns/KWSRESBatch.h"
#include "vexal/ns/NNRES.h"
#include "vexal/ns/PWFRES.h"
#include "vexal/ssl/PostSRP.h"
#include "vexal/ssl/SubbandSRP.h"
#include "vexal/transform/BlockMixer.h"
#include "vexal/util/DelayedBuffer.h"
#include "vexal/util/TDConvBlock.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

namespace {
// Raised by the replaced operators further down, for the whole test program. Constant
// initialisation makes it usable even for allocations made by static constructors before main.
// Memory taken by calling malloc directly is not seen, and only the difference between two
// readings has a meaning.
std::atomic<long> gAllocations{0};
// Sum of the sizes asked for, before any rounding. Frees never subtract from it, so it measures
// what was requested over time, not what is in use.
std::atomic<long long> gAllocatedBytes{0};

// Common body of the plain throwing forms. A size of 0 becomes 1 because malloc(0) may return
// null, which would be taken for a failure here, while operator new has to give a non-null
// pointer.
void* countedAlloc(std::size_t size)
{
    ++gAllocations;
    gAllocatedBytes += static_cast<long long>(size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The size is rounded up to a multiple of the alignment, as aligned_alloc asks for: 100 bytes at
// alignment 64 become (100 + 63) / 64 * 64 = 128. The byte counter still records the 100
// requested, so that it stays comparable with an estimate.
void* countedAlignedAlloc(std::size_t size, std::align_val_t align)
{
    ++gAllocations;
    gAllocatedBytes += static_cast<long long>(size);
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
}  // namespace

// Replacing the global operators takes effect in everything linked into this program, including
// library containers such as std::vector and the engine's own classes, without a change to them.
void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
// Reports failure by returning null. It cannot forward to countedAlloc, because an exception
// leaving a noexcept function would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++gAllocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    ++gAllocations;
    return std::malloc(size ? size : 1);
}
// Types aligned more strictly than the default come through these forms. The standard library's
// own aligned versions do not call the replaced plain operator, so without these two such
// allocations would go uncounted.
void* operator new(std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, a); }
// All delete forms end in free, which releases memory from both malloc and aligned_alloc. They
// have to stay paired with the replaced new forms: a delete that belongs to another allocator
// would corrupt the heap.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

using namespace blastest;
namespace BLAS = vexal::BLAS;

namespace {

// Reads the counter on both sides of the call and returns the difference. The std::function
// argument is already built when the first reading is taken, so storage for its captures is not
// charged to the call. Allocations made by other threads in the meantime are.
long allocationsDuring(const std::function<void()>& call)
{
    const long before = gAllocations.load();
    call();
    return gAllocations.load() - before;
}

// Byte counterpart of allocationsDuring. Temporary buffers count in full: a call that allocates
// 100 bytes, frees them and allocates 50 more returns 150.
long long bytesDuring(const std::function<void()>& call)
{
    const long long before = gAllocatedBytes.load();
    call();
    return gAllocatedBytes.load() - before;
}

}  // namespace

TEST(KernelAllocation, CounterSeesAnAllocation)
{
    // Guards the other test against counting nothing.
    EXPECT_GT(allocationsDuring([] { delete new Vector(4); }), 0);
    // Array new has a replaced operator of its own, so it gets its own check.
    EXPECT_GT(allocationsDuring([] { delete[] new float[4]; }), 0);
}

// Builds every operand and filter first, then measures groups of calls that work only on those
// objects. The numbers they compute are not checked here, just that the counter stands still.
TEST(KernelAllocation, PerBlockCallsAllocateNothingAtEngineSizes)
{
    Rng g(61);
    const int bins = 160;
    for (int n : {2, 4, 8}) {
        // A failure message from the loop below carries only the group name; the trace adds the
        // channel count.
        SCOPED_TRACE(testing::Message() << n << " channels");
        ComplexTensor3 cov(n, n, bins), inv(n, n, bins), work(n, n, bins), demix(n, n, bins);
        fillHermitian(&cov, 10.0, g);
        fillHermitian(&inv, 10.0, g);
        auto x = randomComplexMatrix(n, bins, g);
        auto frame = randomComplexMatrix(n, bins, g);
        ComplexMatrix y(n, bins), cm(n, bins);
        Matrix xsq(n, bins), mat(n, bins);
        Vector q(bins), alpha(bins), beta(bins), v(bins), rows(n);
        // In the averaging calls 0.9 stands beside the running value and 0.1 beside the new data.
        // The overloads with scalar weights get the same pair as constants.
        alpha.fill(0.9f);
        beta.fill(0.1f);
        ComplexVector cv(bins), cv2(bins);
        ComplexTensor3 c2a(2, 2, bins), c2b(2, 2, bins), c2o(2, 2, bins);
        fillHermitian(&c2a, 10.0, g);
        fillHermitian(&c2b, 10.0, g);
        Matrix ev(2, bins);
        vexal::transform::BlockMixer mixer(n, 2, bins, 4);
        ComplexMatrix mixOut(2, bins);
        vexal::DelayedBuffer delay(n, 16);
        vexal::TDConvBlock fir(n, 64);
        std::vector<float> frameIn(n), frameOut(n);

        // The closures capture the locals by reference, so they must not outlive this loop pass.
        // Wrapping them in std::function may itself allocate, which is harmless here because it
        // happens before any measurement starts.
        const std::pair<const char*, std::function<void()>> calls[] = {
            {"elementwise", [&] {
                 BLAS::add(x.get(), frame.get(), &y);
                 BLAS::multiplyElements(x.get(), frame.get(), &y);
                 // Source and destination are the same matrix, here and in several calls below, so
                 // in-place use is covered too.
                 BLAS::scaleColumns(&alpha, &y, &y);
                 BLAS::abs2(&y, &mat);
                 BLAS::reciprocal(1.0f, &mat, &mat);
                 BLAS::preEmphasis(0.9f, 0.0f, &v, &v);
             }},
            {"reductions", [&] {
                 BLAS::rowPowers(&y, &rows);
                 BLAS::normalizeColumns(&y, &y);
                 BLAS::dotColumnsAbs2(x.get(), frame.get(), &q);
                 float m, s;
                 BLAS::meanVariance(v.data(), bins, &m, &s);
             }},
            {"products", [&] {
                 BLAS::multiplyBins(&cov, x.get(), &y);
                 BLAS::multiplyBinsAbs2(&cov, x.get(), &xsq);
                 // Overload with a matrix per bin as the right-hand factor, where the first call
                 // takes a vector per bin.
                 BLAS::multiplyBins(&cov, &inv, &work);
                 BLAS::accumulateColumnProducts(&cov, &inv, &cm);
                 BLAS::quadraticForm(&cov, x.get(), &q);
             }},
            {"averages", [&] {
                 BLAS::updatePower(&alpha, &v, &beta, &cv, &v);
                 BLAS::updateCrossPower(0.9f, &cv2, 0.1f, &cv, &cv, &cv2);
                 // Both overloads are run, one weight for all bins and then one weight per bin,
                 // since a clean result for one says nothing about the other.
                 BLAS::updateCovariance(0.9f, &cov, 0.1f, x.get(), &cov);
                 BLAS::updateCovariance(&alpha, &cov, &beta, x.get(), &cov);
                 BLAS::updateCrossCovariance(&alpha, &work, &beta, x.get(), frame.get(), &work);
                 BLAS::scaleAboveTrace(&cov, 1e4f, 0.01f);
                 BLAS::phaseTransform(1e-6f, &cov, &work);
             }},
            {"inverses", [&] {
                 BLAS::invertHermitian(1e-5f, &cov, &work, &inv, 0, bins);
                 BLAS::updateInverseCovariance(0.9f, &inv, 0.1f, x.get(), &inv);
                 BLAS::updateInverseCovariance(&alpha, &inv, &beta, x.get(), &inv);
                 BLAS::updateMixingMatrix(&inv, n - 1, x.get(), &demix);
                 BLAS::invertHermitian2x2(1e-5f, &c2a, &c2o);
                 BLAS::invert2x2(&c2a, &c2o);
             }},
            {"eigen", [&] {
                 BLAS::generalizedEigen2x2(&c2a, &c2b, &alpha, &beta, &ev, &c2o);
                 BLAS::generalizedEigen2x2(1e-3f, 1, &c2a, &c2b, &ev, &c2o);
             }},
            {"block filters", [&] {
                 mixer.mix(frame.get(), &mixOut);
                 delay.process(frameIn.data(), frameOut.data());
                 // The delay moves to 9 and back to 3, both below the 16 given to the constructor.
                 // The changes lie inside the measured call, so setDelay is held to the same rule
                 // as process.
                 delay.setDelay(9);
                 delay.process(frameIn.data(), frameOut.data());
                 delay.setDelay(3);
                 fir.process(0.5f, frameOut.data());
             }},
        };
        // The groups run in array order and share buffers: the matrix y written by the first group
        // is the input of rowPowers in the second.
        for (const auto& c : calls)
            EXPECT_EQ(allocationsDuring(c.second), 0) << c.first;
    }
}

// A length or grid is refused by its estimated state: the estimate must be what the
// member then allocates, or the budget bounds the wrong thing.
TEST(StateEstimates, LengthSizedMembersAllocateWhatTheirEstimateSays)
{
    // The pilot detector gives the piloted beamformers one output per pilot.
    auto params = testsupport::paramsFrom("nummics = 3\nnumrefs = 0\nnumouts = 2\nnumpilots = 2\nvad_algorithm = 3\n");
    // Same pilot setup with two microphones, for the stereo beamformer.
    auto stereo = testsupport::paramsFrom("nummics = 2\nnumrefs = 0\nnumouts = 2\nnumpilots = 2\nvad_algorithm = 3\n");
    // The localisers over every bin of a 4-microphone array.
    auto grid = testsupport::paramsFrom("nummics = 4\nnumrefs = 0\nssl_numscans = 360\nssl_f_low = 0\n"
                                        "ssl_f_high = 8000\n");
    // The records are dereferenced right below, so the test has to stop here if one is missing.
    ASSERT_TRUE(params && stereo && grid);
    vexal::Vector pilots(2);
    // The detectors and the beamformer are built before the table, so their own memory stays out
    // of the byte counts. The closures refer to them and they must outlive the loop at the end.
    vexal::mode::VADAlgorithm vad(params.get(), 160, &pilots);
    vexal::mode::VADAlgorithm stereoVad(stereo.get(), 160, &pilots);
    vexal::mode::VADAlgorithm gridVad(grid.get(), 160, nullptr);
    vexal::mode::BFAlgorithm gridBf(grid.get(), &gridVad);
    struct Case {
        const char* name;
        double estimate;
        std::function<void()> build;
    };
    // The arguments of each estimate have to describe the same object as its closure builds; for
    // the localisers, 4 microphones and 360 points repeat the grid record. Where the length is 0,
    // estimate and constructor must each turn it into the same default.
    const Case cases[] = {
        {"402 at 1000 taps", vexal::bf::StereoIVA::stateBytes(160, 1000),
         [] { vexal::bf::StereoIVA b(160, 1000, 0, false); }},
        {"403 at 300 taps, 320 bins", vexal::bf::StereoIVAV4::stateBytes(320, 300),
         [] { vexal::bf::StereoIVAV4 b(320, 300, 0.0f, true); }},
        {"500, 3 mics at 100 taps", vexal::bf::TwoLevelIVA::stateBytes(3, 160, 100),
         [] { vexal::bf::TwoLevelIVA b(3, 160, 100, 0, false); }},
        {"500, 7 mics at the default", vexal::bf::TwoLevelIVA::stateBytes(7, 160, 0),
         [] { vexal::bf::TwoLevelIVA b(7, 160, 0, 2, true); }},
        {"501, 3 mics and 2 outputs at 64 taps",
         vexal::bf::PilotIVA::stateBytes(vad.numMics(), vad.numOuts(), vad.numBins(), vad.delay(), 64),
         [&] { vexal::bf::PilotIVA b(64, 1.0f, &vad); }},
        {"101, 5 references at 16 taps", vexal::aec::OneLevelAEC::stateBytes(7, 5, 160, 16),
         [] { vexal::aec::OneLevelAEC a(7, 5, 160, 16); }},
        {"101, 1 reference at 100 taps", vexal::aec::OneLevelAEC::stateBytes(2, 1, 160, 100),
         [] { vexal::aec::OneLevelAEC a(2, 1, 160, 100); }},
        {"302, 3 mics and 2 outputs at 64 taps",
         vexal::bf::PilotPMWF::stateBytes(vad.numMics(), vad.numOuts(), vad.numBins(), vad.delay(), 64),
         [&] { vexal::bf::PilotPMWF b(64, 1.0f, &vad); }},
        {"200, 2 outputs at 256 taps",
         vexal::bf::StereoPilotPMWF::stateBytes(stereoVad.numMics(), stereoVad.numOuts(), stereoVad.numBins(),
                                                stereoVad.delay(), 256),
         [&] { vexal::bf::StereoPilotPMWF b(256, 1.0f, &stereoVad); }},
        {"100, 1 reference at 100 taps", vexal::aec::TwoLevelAEC::stateBytes(7, 1, 160, 100),
         [] { vexal::aec::TwoLevelAEC a(7, 1, 160, 100); }},
        {"100, 2 references at 40 taps", vexal::aec::TwoLevelAEC::stateBytes(7, 2, 160, 40),
         [] { vexal::aec::TwoLevelAEC a(7, 2, 160, 40); }},
        {"100, 5 references at 50 taps, 320 bins", vexal::aec::TwoLevelAEC::stateBytes(3, 5, 320, 50),
         [] { vexal::aec::TwoLevelAEC a(3, 5, 320, 50); }},
        {"ns 3, 4 channels at 20 taps", vexal::ns::KWSRESBatch::stateBytes(4, 160, 20),
         [] { vexal::ns::KWSRESBatch s(4, 1, 160, 20, 0.0f, nullptr); }},
        {"ns 3 at the default", vexal::ns::KWSRESBatch::stateBytes(4, 160, 0),
         [] { vexal::ns::KWSRESBatch s(4, 1, 160, 0, 0.0f, nullptr); }},
        {"ns 1, 4 channels at 20 taps", vexal::ns::PWFRES::stateBytes(4, 160, 20),
         [] { vexal::ns::PWFRES s(4, 1, 160, 20, 1.0f); }},
        {"ns 101, 4 channels at 20 taps", vexal::ns::NNRES::stateBytes(4, 160, 20),
         [] { vexal::ns::NNRES s(4, 1, 20, 1.0f, nullptr); }},
        {"dr 2, 4 mics at 64 taps", vexal::dr::TwoLevelDR::stateBytes(4, 160, 64),
         [] { vexal::dr::TwoLevelDR d(4, 160, 64); }},
        {"ssl 1, 4 mics on 360 points", vexal::ssl::SubbandSRP::stateBytes(4, 360, 160),
         [&] { vexal::ssl::SubbandSRP s(grid.get(), &gridVad); }},
        {"ssl 100, 4 mics on 360 points", vexal::ssl::PostSRP::stateBytes(4, 360, 160),
         [&] { vexal::ssl::PostSRP s(grid.get(), &gridBf); }},
        {"303, 8 mics at 4 taps", vexal::bf::KWSMVDR::stateBytes(8, 160, 4),
         [] { vexal::bf::KWSMVDR b(8, 160, 4); }},
    };
    for (const Case& c : cases) {
        // Builds and destroys the object within the measurement. The object itself lives on the
        // stack, so only what it allocates is compared.
        const double allocated = static_cast<double>(bytesDuring(c.build));
        // The estimate may be off by less than 5 percent either way: for 1,000,000 allocated bytes
        // it must lie between 950,000 and 1,050,000. A member that allocated nothing would fail
        // whatever its estimate, as no number is both above and below 0.
        EXPECT_GT(c.estimate, 0.95 * allocated) << c.name << ": " << allocated << " bytes";
        EXPECT_LT(c.estimate, 1.05 * allocated) << c.name << ": " << allocated << " bytes";
    }
}
