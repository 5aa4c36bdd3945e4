/*
 * Allocates and frees what the two filter banks have in common. The window type selects a row of
 * the layout table, which gives the hop, the number of blocks and the place of the prototype, and
 * the prototype is then cut into K segments of one hop each.
 */
#include "vexal/transform/PPFBankParts.h"

#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/transform/FFT_fft160.h"
#include "vexal/transform/FFT_kissfft.h"
#include "vexal/transform/PPFBankPrototypes.h"

namespace vexal {
namespace transform {

void buildPPFBankParts(PPFBankParts& p, int numchs, int type, bool timeReversed)
{
    // The index is not checked here; callers must pass a type from 0 to kPPFWindowTypes - 1.
    const PPFWindowLayout& layout = kPPFWindowLayouts[type];
    const int n = layout.hop;
    const int k = layout.blocks;
    const float* h = kPPFBankPrototypes + layout.offset;
    p.numchs = numchs;
    p.blocksize = n;
    p.numbins = n;
    p.K = k;
    if (n == 160) {
        fft160Init();
        p.fft = nullptr;
    } else {
        p.fft = new FFT_kissfft(2 * n);
    }
    p.state = new Vector(numchs);
    p.segments = new Vector*[k];
    p.history = new Matrix*[k];
    for (int j = 0; j < k; ++j) {
        p.segments[j] = new Vector(n);
        float* s = p.segments[j]->data();
        for (int r = 0; r < n; ++r) {
            // With n = 160 and k = 6, reversal puts h[959] at the start of segment 0 and h[0] at
            // the end of segment 5, so the newest sample meets the first tap.
            s[r] = timeReversed ? h[(k - j) * n - 1 - r] : h[j * n + r];
        }
        p.history[j] = new Matrix(numchs, n);
    }
    p.interleaved = new Matrix(numchs, n);
    p.rowView = new Vector(n, true);
    p.halfView[0] = new Vector(n, true);
    p.halfView[1] = new Vector(n, true);
}

void freePPFBankParts(PPFBankParts& p)
{
    delete p.fft;
    delete p.state;
    for (int j = 0; j < p.K; ++j) {
        delete p.segments[j];
        delete p.history[j];
    }
    delete[] p.segments;
    delete[] p.history;
    delete p.interleaved;
    delete p.rowView;
    delete p.halfView[0];
    delete p.halfView[1];
}

}  // namespace transform
}  // namespace vexal
