// Counts calls of the global allocation functions around the per-block calls
// of the kernels and block filters: none of them may allocate.

#include "BlasTestSupport.h"

#include "vexal/blas/BLAS.h"
#include "vexal/transform/BlockMixer.h"
#include "vexal/util/DelayedBuffer.h"
#include "vexal/util/TDConvBlock.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

namespace {
std::atomic<long> gAllocations{0};

void* countedAlloc(std::size_t size)
{
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc(std::size_t size, std::align_val_t align)
{
    ++gAllocations;
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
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
void* operator new(std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, a); }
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

long allocationsDuring(const std::function<void()>& call)
{
    const long before = gAllocations.load();
    call();
    return gAllocations.load() - before;
}

}  // namespace

TEST(KernelAllocation, CounterSeesAnAllocation)
{
    // Guards the other test against counting nothing.
    EXPECT_GT(allocationsDuring([] { delete new Vector(4); }), 0);
    EXPECT_GT(allocationsDuring([] { delete[] new float[4]; }), 0);
}

TEST(KernelAllocation, PerBlockCallsAllocateNothingAtEngineSizes)
{
    Rng g(61);
    const int bins = 160;
    for (int n : {2, 4, 8}) {
        SCOPED_TRACE(testing::Message() << n << " channels");
        ComplexTensor3 cov(n, n, bins), inv(n, n, bins), work(n, n, bins), demix(n, n, bins);
        fillHermitian(&cov, 10.0, g);
        fillHermitian(&inv, 10.0, g);
        auto x = randomComplexMatrix(n, bins, g);
        auto frame = randomComplexMatrix(n, bins, g);
        ComplexMatrix y(n, bins), cm(n, bins);
        Matrix xsq(n, bins), mat(n, bins);
        Vector q(bins), alpha(bins), beta(bins), v(bins), rows(n);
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

        const std::pair<const char*, std::function<void()>> calls[] = {
            {"elementwise", [&] {
                 BLAS::add(x.get(), frame.get(), &y);
                 BLAS::multiplyElements(x.get(), frame.get(), &y);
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
                 BLAS::multiplyBins(&cov, &inv, &work);
                 BLAS::accumulateColumnProducts(&cov, &inv, &cm);
                 BLAS::quadraticForm(&cov, x.get(), &q);
             }},
            {"averages", [&] {
                 BLAS::updatePower(&alpha, &v, &beta, &cv, &v);
                 BLAS::updateCrossPower(0.9f, &cv2, 0.1f, &cv, &cv, &cv2);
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
                 delay.setDelay(9);
                 delay.process(frameIn.data(), frameOut.data());
                 delay.setDelay(3);
                 fir.process(0.5f, frameOut.data());
             }},
        };
        for (const auto& c : calls)
            EXPECT_EQ(allocationsDuring(c.second), 0) << c.first;
    }
}
