/*
 * Applies a filter over the last flen blocks to each input and output pair, bin by bin. The
 * constructor allocates one history per input and one filter per pair, and callers fill the
 * filters through the pointers that filter hands out. Each mix call first shifts the new block
 * into the histories, then sums the filtered histories into each output row. The histories carry
 * over between calls, so blocks must arrive in time order.
 */
#include "vexal/transform/BlockMixer.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/util/Assert.h"

namespace vexal {
namespace transform {

struct BlockMixerPrivate {
    int numins;
    int numouts;
    int numbins;
    int flen;
    ComplexMatrix** histories;  // per input, flen x numbins, row 0 newest
    ComplexMatrix** filters;    // numouts x numins, each flen x numbins
    ComplexVector* row;         // row view
};

BlockMixer::BlockMixer(int numins, int numouts, int numbins, int flen)
{
    VEXAL_ASSERT(numins > 0);
    VEXAL_ASSERT(numouts > 0);
    VEXAL_ASSERT(numbins > 0);
    VEXAL_ASSERT(flen > 0);
    pp = new BlockMixerPrivate;
    pp->numins = numins;
    pp->numouts = numouts;
    pp->numbins = numbins;
    pp->flen = flen;
    pp->histories = new ComplexMatrix*[numins];
    for (int n = 0; n < numins; ++n)
        pp->histories[n] = new ComplexMatrix(flen, numbins);
    pp->filters = new ComplexMatrix*[numouts * numins];
    for (int i = 0; i < numouts * numins; ++i)
        pp->filters[i] = new ComplexMatrix(flen, numbins);
    // Mix points this at one row of blockout after another, so whatever is accumulated into it
    // lands in the output.
    pp->row = new ComplexVector(numbins, true);
}

BlockMixer::~BlockMixer()
{
    for (int n = 0; n < pp->numins; ++n)
        delete pp->histories[n];
    delete[] pp->histories;
    for (int i = 0; i < pp->numouts * pp->numins; ++i)
        delete pp->filters[i];
    delete[] pp->filters;
    delete pp->row;
    delete pp;
}

int BlockMixer::numIns() const { return pp->numins; }
int BlockMixer::numOuts() const { return pp->numouts; }
int BlockMixer::numBins() const { return pp->numbins; }
int BlockMixer::filterLength() const { return pp->flen; }

ComplexMatrix* BlockMixer::filter(int m, int n)
{
    VEXAL_ASSERT(m >= 0 && m < numOuts());
    VEXAL_ASSERT(n >= 0 && n < numIns());
    // Filters lie flat, output by output: with numins = 3, the pair m = 1, n = 2 is at 1 * 3 + 2 =
    // 5. The mixer keeps ownership, and mix uses the same matrix, so coefficients written here
    // count from the next call.
    return pp->filters[m * pp->numins + n];
}

void BlockMixer::mix(const ComplexMatrix* blockin, ComplexMatrix* blockout)
{
    VEXAL_ASSERT(blockin->numRows() == numIns() && blockin->numColumns() == numBins());
    VEXAL_ASSERT(blockout->numRows() == numOuts() && blockout->numColumns() == numBins());
    // Every input is pushed before any output is written, so blockout may be blockin.
    for (int n = 0; n < pp->numins; ++n) {
        ComplexMatrix* h = pp->histories[n];
        // Frees row 0 for the new block, which the loop below copies in; the block from t calls
        // ago is then in row t.
        h->pushRowFront(nullptr);
        const Complex* src = blockin->data()[n];
        Complex* dst = h->data()[0];
        for (int j = 0; j < pp->numbins; ++j)
            dst[j] = src[j];
    }
    for (int m = 0; m < pp->numouts; ++m) {
        blockout->viewRow(m, pp->row);
        Complex* out = pp->row->data();
        // The products are added to what the row already holds, so it must start from zero, above
        // all when blockout is blockin and still holds the input.
        for (int j = 0; j < pp->numbins; ++j)
            out[j] = Complex{0.0f, 0.0f};
        for (int n = 0; n < pp->numins; ++n)
            BLAS::accumulateColumnProducts(pp->filters[m * pp->numins + n], pp->histories[n],
                                           pp->row);
    }
}

}  // namespace transform
}  // namespace vexal
