/*
 * Adapts one multichannel Wiener filter per output and can apply it to the same data. Each
 * process() call updates the target covariance and the inverse interference covariance of an
 * output, forms a candidate filter from their product and takes it over bin by bin if it passes a
 * power test. The product, candidate and trace buffers are shared by the outputs and rewritten for
 * each. Output is computed last, with the filters of this call.
 */
#include "vexal/bf/PMWF.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"
#include "vexal/util/MemoryBudget.h"

#include <vector>

namespace vexal {
namespace bf {

namespace {

const float kTraceBound = 1e6f;
const float kAcceptFactor = 30.0f;

}  // namespace

// targets and inverses hold one tensor per output and carry the adaptation from call to call, as
// does filters; the other buffers live only within one output's pass.
struct PMWFPrivate {
    int nummics = 0;
    int numouts = 0;
    int numbins = 0;
    float forget = 0.0f;
    float beta = 0.0f;
    std::vector<ComplexTensor3*> targets;
    std::vector<ComplexTensor3*> inverses;
    ComplexTensor3* product = nullptr;
    ComplexMatrix* candidate = nullptr;
    Vector* traces = nullptr;
    ComplexTensor3* filters = nullptr;
};

PMWF::PMWF(int nummics, int numouts, int numbins, float forget, float beta) : pp(nullptr)
{
    VEXAL_ASSERT(nummics >= 2);
    VEXAL_ASSERT(numouts >= 1 && numouts <= nummics);
    VEXAL_ASSERT(numbins > 0);
    VEXAL_ASSERT(forget >= 0.0f && forget <= 1.0f);
    pp = new PMWFPrivate();
    pp->nummics = nummics;
    pp->numouts = numouts;
    pp->numbins = numbins;
    pp->forget = forget;
    pp->beta = beta;
    for (int o = 0; o < numouts; ++o) {
        pp->targets.push_back(new ComplexTensor3(nummics, nummics, numbins));
        ComplexTensor3* inv = new ComplexTensor3(nummics, nummics, numbins);
        // An inverse of 1e5 on the diagonal stands for an interference covariance of 1e-5. With 4
        // microphones the starting trace is 4e5, still below kTraceBound.
        BLAS::addToDiagonal(inv, 1e5f);
        pp->inverses.push_back(inv);
    }
    pp->product = new ComplexTensor3(nummics, nummics, numbins);
    pp->candidate = new ComplexMatrix(nummics, numbins);
    pp->traces = new Vector(numbins);
    pp->filters = new ComplexTensor3(numouts, nummics, numbins);
}

double PMWF::stateBytes(int nummics, int numouts, double numbins)
{
    // Two outputs make 2 * 2 + 1 = 5 square tensors: a target and an inverse for each, plus the
    // shared product.
    const double m = nummics, o = numouts, points = paddedCount(numbins);
    // Target and inverse covariances per output, product, candidate and filters.
    return ((2 * o + 1) * m * m + m + o * m) * points * sizeof(Complex) + points * sizeof(float);
}

PMWF::~PMWF()
{
    for (ComplexTensor3* t : pp->targets)
        delete t;
    for (ComplexTensor3* t : pp->inverses)
        delete t;
    delete pp->product;
    delete pp->candidate;
    delete pp->traces;
    delete pp->filters;
    delete pp;
}

int PMWF::numMics() const
{
    return pp->nummics;
}

int PMWF::numOuts() const
{
    return pp->numouts;
}

int PMWF::numBins() const
{
    return pp->numbins;
}

ComplexTensor3* PMWF::filter()
{
    return pp->filters;
}

void PMWF::process(const Vector* phitarget, const Vector* phiinterf, const ComplexMatrix* datain,
                   ComplexMatrix* dataout)
{
    VEXAL_ASSERT(phitarget->size() == numOuts());
    VEXAL_ASSERT(phiinterf->size() == numOuts());
    VEXAL_ASSERT(datain->numRows() == numMics() && datain->numColumns() == numBins());
    if (dataout)
        VEXAL_ASSERT(dataout->numRows() == numOuts() && dataout->numColumns() == numBins());
    const int m = pp->nummics, nf = pp->numbins;
    const float lambda = pp->forget;
    const Complex* const* x = datain->data();
    Complex** c = pp->candidate->data();
    for (int o = 0; o < pp->numouts; ++o) {
        // Each covariance takes the same data but its own weight, so the caller decides by the two
        // vectors whether a block counts as target or as interference.
        BLAS::updateCovariance(lambda, pp->targets[o], (1.0f - lambda) * phitarget->get(o), datain, pp->targets[o]);
        BLAS::updateInverseCovariance(lambda, pp->inverses[o], (1.0f - lambda) * phiinterf->get(o), datain,
                                      pp->inverses[o]);
        // With an interference weight near zero, each update divides the inverse by lambda, so it
        // would grow without end; the guard limits that before the product is formed.
        BLAS::scaleAboveTrace(pp->inverses[o], kTraceBound, 0.01f);
        BLAS::multiplyBins(pp->inverses[o], pp->targets[o], pp->product);
        pp->product->trace(pp->traces);
        const Complex* const* const* prod = pp->product->data();
        Complex** w = pp->filters->data()[o];
        for (int f = 0; f < nf; ++f) {
            const float t = pp->beta + pp->traces->get(f);
            // Beta 1 and trace 3 give 0.25. A tiny, negative or NaN denominator leaves the column
            // unscaled.
            const float norm = static_cast<double>(t) >= 1e-6 ? 1.0f / t : 1.0f;
            Complex y{0.0f, 0.0f};
            for (int i = 0; i < m; ++i) {
                // Column 0 of the product belongs to the reference microphone. The conjugate is
                // stored, so the sum for y below is the filter's output for this bin.
                c[i][f] = Complex{prod[i][0][f].re * norm, -(prod[i][0][f].im * norm)};
                y.re += c[i][f].re * x[i][f].re - c[i][f].im * x[i][f].im;
                y.im += c[i][f].re * x[i][f].im + c[i][f].im * x[i][f].re;
            }
            // With a reference power of 2, a candidate output power of up to 60 is accepted. A NaN
            // output fails the comparison, so the bin keeps its earlier filter.
            const float reference = kAcceptFactor * (x[0][f].re * x[0][f].re + x[0][f].im * x[0][f].im);
            if (reference >= y.re * y.re + y.im * y.im)
                for (int i = 0; i < m; ++i)
                    w[i][f] = c[i][f];
        }
    }
    // A null dataout adapts the filters without producing a signal.
    if (dataout)
        BLAS::multiplyBins(pp->filters, datain, dataout);
}

void PMWF::save(std::ostream&) const {}

void PMWF::load(std::istream&) {}

}  // namespace bf
}  // namespace vexal
