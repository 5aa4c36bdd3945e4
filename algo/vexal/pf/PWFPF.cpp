/*
 * Separates channels by treating the sum of all the others as interference for each one. Every
 * block is pushed into a stack of recent inputs and a parallel stack of those sums; per channel, a
 * covariance of the input and an inverse covariance of the interference give a Wiener filter along
 * time. Adaptation runs on every block, but the output replaces the data only while the filter is
 * locked.
 */
#include "vexal/pf/PWFPF.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

#include <vector>

namespace vexal {
namespace pf {

namespace {

const char* const kPrefix = "vexal, PWFPF";
// Old and new weights of both statistics.
const float kOld = 0.2f;
const float kNew = 0.8f;
const float kTraceBound = 100000.0f;

}  // namespace

struct PWFPFPrivate {
    int numchs = 0;
    int numbins = 0;
    int len = 0;
    float beta = 0.0f;
    // One flag serves all channels, since lock and unlock ignore the channel number.
    bool locked = false;
    ComplexTensor3* inputs = nullptr;
    ComplexTensor3* others = nullptr;
    ComplexMatrix* taps = nullptr;
    ComplexMatrix* otherTaps = nullptr;
    std::vector<ComplexTensor3*> covs;
    std::vector<ComplexTensor3*> invCovs;
    ComplexTensor3* product = nullptr;
    Vector* traces = nullptr;
    ComplexTensor3* filters = nullptr;
};

PWFPF::PWFPF(int numchs, int numbins, int pflen, float beta) : pp(nullptr)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(numbins > 0);
    if (pflen < 0)
        raiseError(kPrefix, "Negative filter length: %d", pflen);
    // Written as a negation so that NaN is refused along with negative values.
    if (!(beta >= 0.0f))
        raiseError(kPrefix, "Negative or undefined level: %f", beta);
    pp = new PWFPFPrivate();
    pp->numchs = numchs;
    pp->numbins = numbins;
    pp->len = pflen < 1 ? 2 : pflen;
    pp->beta = beta;
    const int len = pp->len;
    pp->inputs = new ComplexTensor3(len, numchs, numbins);
    pp->others = new ComplexTensor3(len, numchs, numbins);
    pp->taps = new ComplexMatrix(len, numbins, true);
    pp->otherTaps = new ComplexMatrix(len, numbins, true);
    for (int i = 0; i < numchs; ++i) {
        pp->covs.push_back(new ComplexTensor3(len, len, numbins));
        ComplexTensor3* inv = new ComplexTensor3(len, len, numbins);
        // Gives the recursive inverse a nonzero start, as if the interference had been almost
        // silent so far.
        BLAS::addToDiagonal(inv, kTraceBound);
        pp->invCovs.push_back(inv);
    }
    pp->product = new ComplexTensor3(len, len, numbins);
    pp->traces = new Vector(numbins);
    pp->filters = new ComplexTensor3(len, numchs, numbins);
}

PWFPF::~PWFPF()
{
    for (ComplexTensor3* t : pp->covs)
        delete t;
    for (ComplexTensor3* t : pp->invCovs)
        delete t;
    delete pp->inputs;
    delete pp->others;
    delete pp->taps;
    delete pp->otherTaps;
    delete pp->product;
    delete pp->traces;
    delete pp->filters;
    delete pp;
}

int PWFPF::numChannels() const
{
    return pp->numchs;
}

int PWFPF::numBins() const
{
    return pp->numbins;
}

int PWFPF::delay() const
{
    return 0;
}

void PWFPF::process(ComplexMatrix* data)
{
    VEXAL_ASSERT(data->numRows() == numChannels() && data->numColumns() == numBins());
    const int numchs = pp->numchs, numbins = pp->numbins, len = pp->len;
    pp->inputs->pushRowSliceFront(data);
    // The loop below adds into the newest slice, so it relies on this push to leave that slice at
    // zero.
    pp->others->pushRowSliceFront(nullptr);
    const Complex* const* x = data->data();
    Complex*** others = pp->others->data();
    Complex*** filters = pp->filters->data();
    Complex*** w = pp->product->data();
    for (int i = 0; i < numchs; ++i) {
        // With three channels, channel 1 collects x[0] + x[2]; a single channel collects nothing.
        Complex* sum = others[0][i];
        for (int j = 0; j < numchs; ++j) {
            if (j == i)
                continue;
            for (int k = 0; k < numbins; ++k) {
                sum[k].re += x[j][k].re;
                sum[k].im += x[j][k].im;
            }
        }
        pp->inputs->viewColumnSlice(i, pp->taps);
        BLAS::updateCovariance(kOld, pp->covs[i], kNew, pp->taps, pp->covs[i]);
        pp->others->viewColumnSlice(i, pp->otherTaps);
        BLAS::updateInverseCovariance(kOld, pp->invCovs[i], kNew, pp->otherTaps, pp->invCovs[i]);
        // Keeps Pn finite when the interference vanishes.
        BLAS::scaleAboveTrace(pp->invCovs[i], kTraceBound, 0.01f);
        // The product and traces are shared scratch, so channel i's taps must be taken from them
        // before the next channel overwrites them.
        BLAS::multiplyBins(pp->invCovs[i], pp->covs[i], pp->product);
        pp->product->trace(pp->traces);
        const float* tr = pp->traces->data();
        for (int k = 0; k < numbins; ++k) {
            const float t = tr[k] + pp->beta;
            // With beta 1 and a trace of 4, the gain is 0.2; sums below 1e-6 use 1 instead of
            // dividing by almost nothing.
            const float g = t >= 1e-6f ? 1.0f / t : 1.0f;
            // Column 0 targets the newest block, and the conjugate is stored in the filter itself.
            for (int l = 0; l < len; ++l)
                filters[l][i][k] = Complex{g * w[l][0][k].re, -(g * w[l][0][k].im)};
        }
    }
    // Statistics and filters are already up to date here, so a later lock starts with adapted
    // taps, not from zero.
    if (!pp->locked)
        return;
    // The products are accumulated onto data, so it must be cleared first, and only after the
    // channel loop, which reads it through x.
    data->fill(0.0f, 0.0f);
    BLAS::accumulateColumnProducts(pp->filters, pp->inputs, data);
}

void PWFPF::lock(int, const float*)
{
    pp->locked = true;
}

void PWFPF::unlock(int)
{
    // Stops filtering for every channel at once, whichever number is passed; the learned
    // statistics are kept.
    pp->locked = false;
}

void PWFPF::save(std::ostream&) const {}

void PWFPF::load(std::istream&) {}

}  // namespace pf
}  // namespace vexal
