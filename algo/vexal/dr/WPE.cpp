/*
 * Predicts each channel's current block from older blocks of all channels and outputs the
 * prediction error, with filters fitted per bin by recursive least squares. process computes the
 * errors of all bins with the existing filters, then calls update on the next binsPerBlock bins,
 * and only then shifts the block into the history. update depends on that order, as it reads the
 * fresh errors from output and the history as the prediction saw it. Filters, inverse
 * correlations, history and cursor persist between calls.
 */
#include "vexal/dr/WPE.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

#include <cstring>

namespace vexal {
namespace dr {

namespace {

const char* const kPrefix = "vexal, WPE";
// N x N per bin: beyond this regressor length the correlations take gigabytes.
const int kMaxRegressor = 256;
// A bin whose inverse correlation grows past this trace (silence) is scaled down.
const float kTraceBound = 1e6f;
const float kTraceFactor = 0.01f;

}  // namespace

struct WPEPrivate {
    int numchs = 0;
    int numbins = 0;
    int delay = 0;
    int taps = 0;
    float forget = 0.9999f;
    float inverseForget = 0.0f;
    // One row per bin holding delay + taps past blocks, oldest first, with the channels of a block
    // side by side. With 2 channels, delay 3 and 5 taps a row has 16 entries: the first 10 are
    // x(n-8) to x(n-4), used for prediction, and the last 6 are the skipped x(n-3) to x(n-1).
    ComplexMatrix* history = nullptr;
    ComplexTensor3* filters = nullptr;
    ComplexTensor3* inverses = nullptr;
    ComplexVector* numerator = nullptr;
    // numerator and gain are scratch vectors, rewritten by each update.
    ComplexVector* gain = nullptr;
    int binsPerBlock = 0;
    int cursor = 0;
    ComplexMatrix* output = nullptr;

    int regressor() const { return numchs * taps; }
    int stored() const { return numchs * (delay + taps); }
};

WPE::WPE(int numchs, int numbins, int delay, int taps, int level) : pp(nullptr)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(numbins > 0);
    if (delay < 0)
        raiseError(kPrefix, "Negative prediction delay: %d", delay);
    if (taps < 0)
        raiseError(kPrefix, "Negative no. of taps: %d", taps);
    const int k = taps == 0 ? 5 : taps;
    // Widened before multiplying so that a huge taps value cannot overflow. With the default 5
    // taps, 51 channels give 255 and pass, while 52 give 260 and are refused.
    if (static_cast<long long>(k) * numchs > kMaxRegressor)
        raiseError(kPrefix, "Taps times channels exceed %d: %d, %d", kMaxRegressor, k, numchs);
    if (delay > 1000)
        raiseError(kPrefix, "Prediction delay above 1000 blocks: %d", delay);
    pp = new WPEPrivate();
    pp->numchs = numchs;
    pp->numbins = numbins;
    // A delay of 0 selects a default by bin count: 3 blocks for 160 bins, 1 for 320, otherwise
    // none.
    pp->delay = delay != 0 ? delay : (numbins == 160 ? 3 : (numbins == 320 ? 1 : 0));
    pp->taps = k;
    pp->inverseForget = 1.0f / pp->forget;
    const int n = pp->regressor();
    pp->history = new ComplexMatrix(numbins, pp->stored());
    pp->filters = new ComplexTensor3(numbins, numchs, n);
    pp->inverses = new ComplexTensor3(numbins, n, n);
    // Starts each inverse correlation as the identity. From an all-zero matrix the gain would be
    // zero at each update and the filters would never move.
    Complex*** p = pp->inverses->data();
    for (int f = 0; f < numbins; ++f)
        for (int i = 0; i < n; ++i)
            p[f][i][i].re = 1.0f;
    pp->numerator = new ComplexVector(n);
    pp->gain = new ComplexVector(n);
    // level spreads the adaptation over blocks: 160 bins at level 4 refit 40 per block, so each
    // bin is updated every fourth block. Level 0 acts like 1 and refits them all.
    pp->binsPerBlock = numbins / (level == 0 ? 1 : level);
    pp->output = new ComplexMatrix(numchs, numbins);
}

WPE::~WPE()
{
    delete pp->history;
    delete pp->filters;
    delete pp->inverses;
    delete pp->numerator;
    delete pp->gain;
    delete pp->output;
    delete pp;
}

int WPE::numChannels() const
{
    return pp->numchs;
}

int WPE::numBins() const
{
    return pp->numbins;
}

// Latency of the output, which is none; the gap between the predicted block and its regressor is
// predictionDelay().
int WPE::delay() const
{
    return 0;
}

// One weighted recursive least squares step for bin a, where P is the inverse correlation and h
// the regressor. It forms p = P h, the gain k = p / (lambda * s2 + h^H p), the new P = (P - k p^H)
// / lambda, and adds k conj(e) to each channel's filter. Dividing by the mean power s2 is what
// weights the fit, so loud blocks count for less.
void WPE::update(int a, const ComplexMatrix* data)
{
    const int c = pp->numchs, n = pp->regressor(), stored = pp->stored();
    const float lambda = pp->forget, invLambda = pp->inverseForget;
    const Complex* h = pp->history->data()[a];
    const Complex* const* x = data->data();
    const Complex* const* e = pp->output->data();
    Complex** pa = pp->inverses->data()[a];
    Complex* p = pp->numerator->data();
    Complex* k = pp->gain->data();

    // Mean power of the bin over the stored blocks and the current one.
    float s2 = 0.0f;
    for (int i = 0; i < stored; ++i)
        s2 += h[i].re * h[i].re + h[i].im * h[i].im;
    for (int j = 0; j < c; ++j)
        s2 += x[j][a].re * x[j][a].re + x[j][a].im * x[j][a].im;
    s2 = s2 / static_cast<float>(stored + c);
    float d = lambda * s2;
    for (int i = 0; i < n; ++i) {
        Complex acc{0.0f, 0.0f};
        for (int l = 0; l < n; ++l) {
            acc.re += pa[i][l].re * h[l].re - pa[i][l].im * h[l].im;
            acc.im += pa[i][l].re * h[l].im + pa[i][l].im * h[l].re;
        }
        p[i] = acc;
    }
    // P is Hermitian, so h^H P h is real and only the real part is summed.
    for (int i = 0; i < n; ++i)
        d += h[i].re * p[i].re + h[i].im * p[i].im;
    // In full silence both terms are zero; the small offset keeps p / d finite, and the gain comes
    // out as zero.
    if (d < 1e-10f)
        d += 1e-10f;
    for (int i = 0; i < n; ++i)
        k[i] = Complex{p[i].re / d, p[i].im / d};
    float trace = 0.0f;
    for (int i = 0; i < n; ++i) {
        pa[i][i].re = (pa[i][i].re - (k[i].re * p[i].re + k[i].im * p[i].im)) * invLambda;
        trace += pa[i][i].re;
        // Computes the upper triangle and mirrors its conjugate, which saves work and keeps P
        // exactly Hermitian despite rounding. p was finished beforehand, so P can be overwritten
        // in place.
        for (int l = i + 1; l < n; ++l) {
            // k[i] conj(p[l])
            const float re = k[i].re * p[l].re + k[i].im * p[l].im;
            const float im = k[i].im * p[l].re - k[i].re * p[l].im;
            pa[i][l] = Complex{(pa[i][l].re - re) * invLambda, (pa[i][l].im - im) * invLambda};
            pa[l][i] = Complex{pa[i][l].re, -pa[i][l].im};
        }
    }
    // Silence only divides by lambda: without this bound hours of it overflow.
    if (static_cast<double>(trace) > kTraceBound)
        for (int i = 0; i < n; ++i)
            for (int l = 0; l < n; ++l) {
                pa[i][l].re *= kTraceFactor;
                pa[i][l].im *= kTraceFactor;
            }
    Complex** g = pp->filters->data()[a];
    for (int u = 0; u < c; ++u) {
        const Complex eu = e[u][a];
        for (int i = 0; i < n; ++i) {
            // k[i] conj(e)
            g[u][i].re += k[i].re * eu.re + k[i].im * eu.im;
            g[u][i].im += k[i].im * eu.re - k[i].re * eu.im;
        }
    }
}

void WPE::process(ComplexMatrix* data)
{
    VEXAL_ASSERT(data->numRows() == pp->numchs && data->numColumns() == pp->numbins);
    const int c = pp->numchs, nf = pp->numbins, n = pp->regressor(), stored = pp->stored();
    const Complex* const* x = data->data();
    Complex** e = pp->output->data();
    Complex** hist = pp->history->data();
    Complex*** g = pp->filters->data();
    for (int f = 0; f < nf; ++f) {
        const Complex* h = hist[f];
        for (int j = 0; j < c; ++j) {
            // x - sum conj(G) x~
            Complex acc{0.0f, 0.0f};
            for (int i = 0; i < n; ++i) {
                acc.re += g[f][j][i].re * h[i].re + g[f][j][i].im * h[i].im;
                acc.im += g[f][j][i].re * h[i].im - g[f][j][i].im * h[i].re;
            }
            e[j][f] = Complex{x[j][f].re - acc.re, x[j][f].im - acc.im};
        }
    }
    // Bins not reached in this block are still filtered above, with the filters from their last
    // update.
    for (int i = 0; i < pp->binsPerBlock; ++i) {
        update(pp->cursor, data);
        pp->cursor = (pp->cursor + 1) % nf;
    }
    for (int f = 0; f < nf; ++f) {
        Complex* h = hist[f];
        // Drops the oldest block and appends the current one at the end. The ranges overlap, hence
        // memmove; with delay 0 and one tap nothing is left to move.
        std::memmove(h, h + c, sizeof(Complex) * static_cast<size_t>(stored - c));
        for (int j = 0; j < c; ++j)
            h[stored - c + j] = x[j][f];
    }
    // Must stay last: x points into data, and both update and the history need the unprocessed
    // input.
    data->copy(pp->output);
}

const ComplexTensor3* WPE::filters() const
{
    return pp->filters;
}

int WPE::predictionDelay() const
{
    return pp->delay;
}

int WPE::taps() const
{
    return pp->taps;
}

void WPE::save(std::ostream&) const {}

void WPE::load(std::istream&) {}

}  // namespace dr
}  // namespace vexal
