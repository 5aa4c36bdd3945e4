/*
 * Runs a separate FIR filter over time for each channel and frequency bin. Each process call puts
 * the new block at the front of the channel's history and sums the taps against it, so histories
 * carry over between calls. The coefficients are not computed here: the owner writes them through
 * filter(), and new values take effect at the next process call.
 */
#include "vexal/dr/DRFilter.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/util/Assert.h"

#include <cstring>
#include <vector>

namespace vexal {
namespace dr {

struct DRFilterPrivate {
    int numchs = 0;
    int numbins = 0;
    int flen = 0;
    std::vector<ComplexMatrix*> histories;
    std::vector<ComplexMatrix*> filters;
};

DRFilter::DRFilter(int numchs, int numbins, int flen) : pp(nullptr)
{
    VEXAL_ASSERT(numchs > 0);
    VEXAL_ASSERT(numbins > 0);
    VEXAL_ASSERT(flen > 0);
    pp = new DRFilterPrivate();
    pp->numchs = numchs;
    pp->numbins = numbins;
    pp->flen = flen;
    for (int c = 0; c < numchs; ++c) {
        pp->histories.push_back(new ComplexMatrix(flen, numbins));
        pp->filters.push_back(new ComplexMatrix(flen, numbins));
    }
}

DRFilter::~DRFilter()
{
    for (ComplexMatrix* m : pp->histories)
        delete m;
    for (ComplexMatrix* m : pp->filters)
        delete m;
    delete pp;
}

int DRFilter::numChannels() const
{
    return pp->numchs;
}

int DRFilter::numBins() const
{
    return pp->numbins;
}

ComplexMatrix* DRFilter::filter(int m)
{
    VEXAL_ASSERT(m >= 0 && m < pp->numchs);
    return pp->filters[static_cast<size_t>(m)];
}

void DRFilter::process(const ComplexMatrix* blockin, ComplexMatrix* blockout)
{
    VEXAL_ASSERT(blockin->numRows() == numChannels() && blockin->numColumns() == numBins());
    VEXAL_ASSERT(blockout->numRows() == numChannels() && blockout->numColumns() == numBins());
    const int nb = pp->numbins;
    for (int c = 0; c < pp->numchs; ++c) {
        ComplexMatrix* h = pp->histories[static_cast<size_t>(c)];
        // Row 0 is overwritten in full by the copy below, so no row content is passed in. The data
        // pointers are fetched after this push so that they reflect the new row order, newest
        // first.
        h->pushRowFront(nullptr);
        std::memcpy(h->data()[0], blockin->data()[c], sizeof(Complex) * static_cast<size_t>(nb));
        const Complex* const* hist = h->data();
        const Complex* const* taps = pp->filters[static_cast<size_t>(c)]->data();
        Complex* out = blockout->data()[c];
        // Cleared only after the input row has been copied into the history, since the sums below
        // accumulate.
        for (int f = 0; f < nb; ++f)
            out[f] = Complex{0.0f, 0.0f};
        for (int t = 0; t < pp->flen; ++t)
            for (int f = 0; f < nb; ++f) {
                // Plain complex product without a conjugate; whoever fits the taps has to use the
                // same convention.
                out[f].re += taps[t][f].re * hist[t][f].re - taps[t][f].im * hist[t][f].im;
                out[f].im += taps[t][f].re * hist[t][f].im + taps[t][f].im * hist[t][f].re;
            }
    }
}

}  // namespace dr
}  // namespace vexal
