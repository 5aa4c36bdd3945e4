/*
 * Runs a two-microphone beamformer with one closed-form filter per output and bin. process() folds
 * the block into a target and an interference covariance for each output, scaled by the caller's
 * weights, multiplies the interference adjugate by the target covariance and divides the first
 * column by the trace. A candidate that is too loud is dropped and the old filter stays. The
 * covariances and filters carry over between blocks, while the other tensors are scratch shared by
 * the outputs in turn.
 */
#include "vexal/bf/StereoPMWF.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"
#include "vexal/util/MemoryBudget.h"

#include <vector>

namespace vexal {
namespace bf {

struct StereoPMWFPrivate {
    int numouts = 0;
    int numbins = 0;
    // Indexed by output, in step with interferences; the destructor releases the tensors of both.
    std::vector<ComplexTensor3*> targets;
    std::vector<ComplexTensor3*> interferences;
    ComplexTensor3* adjugate = nullptr;
    ComplexTensor3* product = nullptr;
    Vector* traces = nullptr;
    ComplexTensor3* filters = nullptr;
    ComplexMatrix* candidate = nullptr;
};

StereoPMWF::StereoPMWF(int numouts, int numbins) : pp(nullptr)
{
    VEXAL_ASSERT(numouts >= 1 && numouts <= NUM_MICS);
    VEXAL_ASSERT(numbins > 0);
    pp = new StereoPMWFPrivate();
    pp->numouts = numouts;
    pp->numbins = numbins;
    for (int o = 0; o < numouts; ++o) {
        pp->targets.push_back(new ComplexTensor3(NUM_MICS, NUM_MICS, numbins));
        pp->interferences.push_back(new ComplexTensor3(NUM_MICS, NUM_MICS, numbins));
    }
    pp->adjugate = new ComplexTensor3(NUM_MICS, NUM_MICS, numbins);
    pp->product = new ComplexTensor3(NUM_MICS, NUM_MICS, numbins);
    pp->traces = new Vector(numbins);
    pp->filters = new ComplexTensor3(numouts, NUM_MICS, numbins);
    pp->candidate = new ComplexMatrix(NUM_MICS, numbins);
}

double StereoPMWF::stateBytes(int numouts, double numbins)
{
    // For two outputs this comes to 16 + 8 + 4 + 2 = 30 complex values per point, plus one float
    // for the trace.
    const double o = numouts, points = paddedCount(numbins);
    // Two covariances per output, adjugate, product, filters and candidate.
    return (8 * o + 8 + 2 * o + 2) * points * sizeof(Complex) + points * sizeof(float);
}

StereoPMWF::~StereoPMWF()
{
    for (ComplexTensor3* t : pp->targets)
        delete t;
    for (ComplexTensor3* t : pp->interferences)
        delete t;
    delete pp->adjugate;
    delete pp->product;
    delete pp->traces;
    delete pp->filters;
    delete pp->candidate;
    delete pp;
}

int StereoPMWF::numMics() const
{
    return NUM_MICS;
}

int StereoPMWF::numOuts() const
{
    return pp->numouts;
}

int StereoPMWF::numBins() const
{
    return pp->numbins;
}

ComplexTensor3* StereoPMWF::filter()
{
    return pp->filters;
}

void StereoPMWF::process(float forget, float, const float* phitarget, const float* phiinterf,
                         const ComplexMatrix* datain, ComplexMatrix* dataout)
{
    VEXAL_ASSERT(datain->numRows() == numMics() && datain->numColumns() == numBins());
    if (dataout)
        VEXAL_ASSERT(dataout->numRows() == numOuts() && dataout->numColumns() == numBins());
    const int nf = pp->numbins;
    const Complex* const* x = datain->data();
    Complex** c = pp->candidate->data();
    Complex*** adj = pp->adjugate->data();
    for (int o = 0; o < pp->numouts; ++o) {
        const float a = static_cast<float>((1.0 - forget) * phitarget[o]);
        const float b = static_cast<float>((1.0 - forget) * phiinterf[o]);
        // Source and result are the same tensor, so this relies on updateCovariance working in
        // place.
        BLAS::updateCovariance(forget, pp->targets[o], a, datain, pp->targets[o]);
        BLAS::updateCovariance(forget, pp->interferences[o], b, datain, pp->interferences[o]);
        const Complex* const* const* pi = pp->interferences[o]->data();
        for (int f = 0; f < nf; ++f) {
            // The adjugate of [[a, b], [conj(b), d]] is [[d, -b], [-conj(b), a]]. The lower entry
            // is built from the upper one, which relies on the covariance being Hermitian.
            adj[0][0][f] = pi[1][1][f];
            adj[1][1][f] = pi[0][0][f];
            adj[0][1][f] = Complex{-pi[0][1][f].re, -pi[0][1][f].im};
            adj[1][0][f] = Complex{-pi[0][1][f].re, pi[0][1][f].im};
        }
        // With identity interference and a target of diag(3, 1), the product is diag(3, 1), the
        // trace 4 and the filter (0.75, 0).
        BLAS::multiplyBins(pp->adjugate, pp->targets[o], pp->product);
        pp->product->trace(pp->traces);
        const Complex* const* const* prod = pp->product->data();
        Complex** w = pp->filters->data()[o];
        for (int f = 0; f < nf; ++f) {
            const float t = pp->traces->get(f);
            // A trace that is tiny, negative or NaN leaves the column unscaled instead of dividing
            // by it.
            const float norm = static_cast<double>(t) >= 1e-17 ? 1.0f / t : 1.0f;
            Complex y{0.0f, 0.0f};
            for (int i = 0; i < NUM_MICS; ++i) {
                // The coefficients are stored conjugated, so applying them to the input below, and
                // in multiplyBins at the end, is a plain complex product.
                c[i][f] = Complex{prod[i][0][f].re * norm, -(prod[i][0][f].im * norm)};
                y.re += c[i][f].re * x[i][f].re - c[i][f].im * x[i][f].im;
                y.im += c[i][f].re * x[i][f].im + c[i][f].im * x[i][f].re;
            }
            const float reference = 30.0f * (x[0][f].re * x[0][f].re + x[0][f].im * x[0][f].im);
            // Written so that a NaN output power fails the test and the old filter survives. With
            // microphone 0 at power 1, an output power of up to 30 is accepted.
            if (reference >= y.re * y.re + y.im * y.im)
                for (int i = 0; i < NUM_MICS; ++i)
                    w[i][f] = c[i][f];
        }
    }
    // Runs after the loop, so the output already uses the filters accepted from this block.
    if (dataout)
        BLAS::multiplyBins(pp->filters, datain, dataout);
}

}  // namespace bf
}  // namespace vexal
