/*
 * Filters a stack of the newest input blocks into one output and re-solves that filter after a
 * keyword, a slice of bins per block. process() stores the block, refreshes the next slice if a
 * sweep is running, then filters, so fresh bins already act on the same block. lock() only updates
 * the noise covariance and rewinds the sweep cursor; the costly inversions are left to later
 * process() calls. While a sweep runs, low bins use the new filter and high bins the old one.
 */
#include "vexal/bf/KWSMVDR.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"
#include "vexal/util/MemoryBudget.h"

#include <cmath>

namespace vexal {
namespace bf {

namespace {

const char* const kPrefix = "vexal, KWSMVDR";
const int kHistoryBlocks = 200;
const int kDefaultTaps = 4;
const int kDefaultKeyword = 150;
// Three N x N tensors per bin: beyond this stacked length they take gigabytes.
const int kMaxStacked = 256;
const float kLoading = 1e-5f;
const float kForget = 0.999f;

}  // namespace

struct KWSMVDRPrivate {
    int nummics = 0;
    int numbins = 0;
    int taps = 0;
    // First bin of the next slice. It starts at 0, so a sweep also runs before any lock(); with R
    // = 0 the solution is again 1/sqrt(M) on the current block. At numbins or beyond, the sweep is
    // over.
    int cursor = 0;
    int step = 0;
    // Set by process() and cleared by lock(), so a second lock() with no block in between does not
    // fold the same windows twice.
    bool armed = false;
    ComplexMatrix* history = nullptr;
    ComplexMatrix* window = nullptr;
    ComplexTensor3* noise = nullptr;
    ComplexTensor3* inverse = nullptr;
    ComplexTensor3* work = nullptr;
    Vector* normaliser = nullptr;
    ComplexTensor3* filter = nullptr;

    int stacked() const { return nummics * taps; }
};

KWSMVDR::KWSMVDR(int nummics, int numbins, int power) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 1);
    VEXAL_ASSERT(numbins > 0);
    const int taps = power <= 0 ? kDefaultTaps : power;
    if (taps > kHistoryBlocks)
        raiseError(kPrefix, "Taps exceed the %d blocks of history: %d", kHistoryBlocks, taps);
    // The product is formed in 64 bits, since a huge tap count could overflow an int and slip
    // under the bound.
    if (static_cast<long long>(taps) * nummics > kMaxStacked)
        raiseError(kPrefix, "Taps times mics exceed %d: %d, %d", kMaxStacked, taps, nummics);
    // Within the stacked bound the largest bin counts still pass the budget.
    requireStateBudget(stateBytes(nummics, numbins, taps), kPrefix, "bf_power too large for %d mics and %d bins: %d",
                       nummics, numbins, taps);
    pp = new KWSMVDRPrivate();
    pp->nummics = nummics;
    pp->numbins = numbins;
    pp->taps = taps;
    // Rounded down: 257 bins give a step of 8, so 32 blocks cover 256 bins and a 33rd block does
    // the last one.
    pp->step = numbins / 32;
    const int n = pp->stacked();
    pp->history = new ComplexMatrix(kHistoryBlocks * nummics, numbins);
    pp->window = new ComplexMatrix(n, numbins, true);
    pp->noise = new ComplexTensor3(n, n, numbins);
    pp->inverse = new ComplexTensor3(n, n, numbins);
    BLAS::addToDiagonal(pp->inverse, 1.0f);
    pp->work = new ComplexTensor3(n, n, numbins);
    pp->normaliser = new Vector(numbins);
    pp->filter = new ComplexTensor3(1, n, numbins);
    // Only the first nummics rows, the current block, get a gain; 4 microphones get 0.5 each.
    const float g = 1.0f / std::sqrt(static_cast<float>(nummics));
    for (int m = 0; m < nummics; ++m)
        for (int f = 0; f < numbins; ++f)
            pp->filter->set(0, m, f, g, 0.0f);
}

// Has to follow the constructor's allocations. It works in double so that large sizes give a large
// number rather than an overflow, and it omits window, which only views the history.
double KWSMVDR::stateBytes(int nummics, int numbins, int power)
{
    const double taps = power <= 0 ? kDefaultTaps : power, n = taps * nummics, bins = paddedCount(numbins);
    // History, the three stacked covariances and the filter.
    return (kHistoryBlocks * static_cast<double>(nummics) + 3 * n * n + n) * bins * sizeof(Complex) +
           bins * sizeof(float);
}

KWSMVDR::~KWSMVDR()
{
    delete pp->history;
    delete pp->window;
    delete pp->noise;
    delete pp->inverse;
    delete pp->work;
    delete pp->normaliser;
    delete pp->filter;
    delete pp;
}

int KWSMVDR::numMics() const
{
    return pp->nummics;
}

int KWSMVDR::numOuts() const
{
    return 1;
}

int KWSMVDR::numBins() const
{
    return pp->numbins;
}

int KWSMVDR::delay() const
{
    return 0;
}

void KWSMVDR::lock(int, const float* kwlen)
{
    if (!pp->armed)
        return;
    int keyword = kDefaultKeyword;
    // Values of 150 and above also fall back to 150; fractions are cut, so 3.7 becomes 3.
    if (kwlen && std::isfinite(kwlen[0]) && kwlen[0] >= 0.0f && kwlen[0] < kDefaultKeyword)
        keyword = static_cast<int>(kwlen[0]);
    const float c = 1.0f - kForget;
    const int m = pp->nummics;
    // Oldest window first; the newest folded window starts keyword blocks back.
    for (int b = kHistoryBlocks - pp->taps; b >= keyword; --b) {
        // New blocks are pushed in at the front, so row b * m begins the block b steps back and
        // the window spans blocks b to b + taps - 1. With 4 taps and the default keyword, b runs
        // from 196 down to 150, which folds 47 windows. Going from old to new gives the newest
        // window the greatest weight under the forgetting factor.
        pp->history->viewRows(b * m, pp->window);
        BLAS::updateCovariance(kForget, pp->noise, c, pp->window, pp->noise);
    }
    pp->cursor = 0;
    pp->armed = false;
}

void KWSMVDR::unlock(int) {}

float KWSMVDR::look(int) const
{
    return 0.0f;
}

void KWSMVDR::setLook(int, float) {}

// Solves bins start to start + len - 1 from the current noise covariance. The steering vector is 1
// on the first m rows and 0 below, so P d is just a sum over the first m columns.
void KWSMVDR::refresh(int start, int len)
{
    BLAS::invertHermitian(kLoading, pp->noise, pp->work, pp->inverse, start, len);
    const int m = pp->nummics, n = pp->stacked();
    const float scale = 1.0f / std::sqrt(static_cast<float>(m));
    const float invm = 1.0f / static_cast<float>(m);
    const Complex* const* const* p = pp->inverse->data();
    Complex** g = pp->filter->data()[0];
    for (int f = start; f < start + len; ++f) {
        // d^H P d is the sum of the top left m x m block. P is Hermitian, so each pair above the
        // diagonal stands for two entries whose imaginary parts cancel.
        float s = 0.0f;
        for (int k = 0; k < m; ++k) {
            s += p[k][k][f].re;
            for (int l = k + 1; l < m; ++l)
                s += 2.0f * p[k][l][f].re;
        }
        s = s * invm;
        // s is already divided by M here, which together with scale gives the sqrt(M) of the
        // formula. A tiny, negative or NaN s falls back to 1 instead of a division.
        const float norm = static_cast<double>(s) >= 1e-6 ? 1.0f / s : 1.0f;
        for (int i = 0; i < n; ++i) {
            Complex u{0.0f, 0.0f};
            for (int k = 0; k < m; ++k) {
                u.re += p[i][k][f].re;
                u.im += p[i][k][f].im;
            }
            // Stored as the conjugate, so that process() applies w^H with a plain product.
            g[i][f] = Complex{u.re * scale * norm, -(u.im * scale) * norm};
        }
    }
}

void KWSMVDR::process(const ComplexMatrix* in, ComplexMatrix* out)
{
    VEXAL_ASSERT(in->numRows() == numMics() && in->numColumns() == numBins());
    VEXAL_ASSERT(out->numRows() == numOuts() && out->numColumns() == numBins());
    pp->history->pushRowsFront(in);
    pp->armed = true;
    if (pp->cursor < pp->numbins) {
        const int len = pp->cursor + pp->step <= pp->numbins ? pp->step : pp->numbins - pp->cursor;
        refresh(pp->cursor, len);
        pp->cursor += pp->step > 0 ? pp->step : pp->numbins;
    }
    // The window at row 0 holds the block just pushed and the taps - 1 before it.
    pp->history->viewRows(0, pp->window);
    BLAS::multiplyBins(pp->filter, pp->window, out);
}

ComplexTensor3* KWSMVDR::sslData()
{
    return nullptr;
}

void KWSMVDR::save(std::ostream&) const {}

void KWSMVDR::load(std::istream&) {}

}  // namespace bf
}  // namespace vexal
