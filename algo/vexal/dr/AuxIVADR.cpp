/*
 * Adapts one complex coefficient per channel and bin so that filter times delta predicts mic, and
 * leaves the unpredicted remainder in mic. Each process call first computes the error with the
 * coefficients left by the previous call, then derives weights from that error, folds the weighted
 * products into running cross and power statistics, and divides the two to get the next
 * coefficients. The weights are scratch, rewritten for each channel, while cross, powers and
 * filter carry over between calls.
 */
#include "vexal/dr/AuxIVADR.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/util/Assert.h"
#include "vexal/util/MemoryBudget.h"

#include <cmath>
#include <vector>

namespace vexal {
namespace dr {

struct AuxIVADRPrivate {
    int numchs = 0;
    int numbins = 0;
    bool perbin = false;
    std::vector<float> forget;
    std::vector<float> weights;
    ComplexMatrix* cross = nullptr;
    std::vector<float> powers;  // numchs x numbins
    ComplexMatrix* filter = nullptr;
    ComplexMatrix* error = nullptr;
};

AuxIVADR::AuxIVADR(int numchs, int numbins, float forget, bool perbin) : pp(nullptr)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(numbins > 0);
    VEXAL_ASSERT(forget >= 0.0 && forget <= 1.0);
    pp = new AuxIVADRPrivate();
    pp->numchs = numchs;
    pp->numbins = numbins;
    pp->perbin = perbin;
    pp->forget.assign(static_cast<size_t>(numbins), forget);
    pp->weights.assign(static_cast<size_t>(numbins), 0.0f);
    pp->cross = new ComplexMatrix(numchs, numbins);
    pp->powers.assign(static_cast<size_t>(numchs) * numbins, 0.0f);
    pp->filter = new ComplexMatrix(numchs, numbins);
    pp->error = new ComplexMatrix(numchs, numbins);
}

// numbins is a double, so the products are formed in floating point and large sizes do not
// overflow an int.
double AuxIVADR::stateBytes(int numchs, double numbins)
{
    // Forget and weight rows and the powers, then cross-correlation, filter and error.
    return (2 + numchs) * numbins * sizeof(float) + 3.0 * numchs * paddedCount(numbins) * sizeof(Complex);
}

AuxIVADR::~AuxIVADR()
{
    delete pp->cross;
    delete pp->filter;
    delete pp->error;
    delete pp;
}

int AuxIVADR::numChannels() const
{
    return pp->numchs;
}

int AuxIVADR::numBins() const
{
    return pp->numbins;
}

ComplexMatrix* AuxIVADR::filter()
{
    return pp->filter;
}

void AuxIVADR::process(ComplexMatrix* mic, const ComplexMatrix* delta)
{
    VEXAL_ASSERT(mic->numRows() == numChannels() && mic->numColumns() == numBins());
    VEXAL_ASSERT(delta->numRows() == numChannels() && delta->numColumns() == numBins());
    const int nb = pp->numbins;
    Complex** x = mic->data();
    const Complex* const* d = delta->data();
    Complex** g = pp->filter->data();
    Complex** e = pp->error->data();
    Complex** cross = pp->cross->data();
    for (int i = 0; i < pp->numchs; ++i)
        for (int j = 0; j < nb; ++j) {
            // Subtracts the complex product filter * delta from mic. The test below measures size
            // as |re| + |im|: for mic (1, 0) an error of (0.8, 0.5) gives 1.3 > 1, so mic itself
            // is kept.
            Complex v{x[i][j].re - (g[i][j].re * d[i][j].re - g[i][j].im * d[i][j].im),
                      x[i][j].im - (g[i][j].re * d[i][j].im + g[i][j].im * d[i][j].re)};
            // An error never exceeds the signal it was computed from.
            if (std::fabs(v.re) + std::fabs(v.im) > std::fabs(x[i][j].re) + std::fabs(x[i][j].im))
                v = x[i][j];
            e[i][j] = v;
        }
    for (int i = 0; i < pp->numchs; ++i) {
        // The 0.01 floor keeps the negative power finite for a zero error: with forget 0.99 the
        // weight is then 0.01 * 0.01^-0.9, about 0.63. Larger errors get smaller weights, so loud
        // unpredicted parts pull less on the fit.
        if (pp->perbin) {
            for (int j = 0; j < nb; ++j)
                pp->weights[j] = (1.0f - pp->forget[j]) *
                                 std::pow(e[i][j].re * e[i][j].re + e[i][j].im * e[i][j].im + 0.01f, -0.9f);
        } else {
            float sum = 0.0f;
            for (int j = 0; j < nb; ++j)
                sum += e[i][j].re * e[i][j].re + e[i][j].im * e[i][j].im;
            // forget[0] can stand for the whole row because the constructor fills it with one
            // value.
            const float w = static_cast<float>((1.0 - pp->forget[0]) * std::pow(sum + 0.01f, -0.9f));
            for (int j = 0; j < nb; ++j)
                pp->weights[j] = w;
        }
        float* power = &pp->powers[static_cast<size_t>(i) * nb];
        for (int j = 0; j < nb; ++j) {
            const float l = pp->forget[j], w = pp->weights[j];
            // conj(delta) mic
            cross[i][j].re = l * cross[i][j].re + w * (d[i][j].re * x[i][j].re + d[i][j].im * x[i][j].im);
            cross[i][j].im = l * cross[i][j].im + w * (d[i][j].re * x[i][j].im - d[i][j].im * x[i][j].re);
            power[j] = l * power[j] + w * (d[i][j].re * d[i][j].re + d[i][j].im * d[i][j].im);
            // Dividing by a power this small would inflate the coefficient, so the plain cross
            // term is used instead.
            if (static_cast<double>(power[j]) >= 1e-6) {
                const float r = 1.0f / power[j];
                g[i][j] = Complex{cross[i][j].re * r, cross[i][j].im * r};
            } else {
                g[i][j] = cross[i][j];
            }
        }
    }
    // Written back last, because x points into mic and the cross statistics above need the
    // original signal.
    mic->copy(pp->error);
}

}  // namespace dr
}  // namespace vexal
