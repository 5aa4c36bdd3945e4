/*
 * Scores each grid direction by how well its steering vectors match the transfer vectors that the
 * beamformer holds for one output. The constructor precomputes a matrix of unit-length steering
 * vectors, mics by band bins, for every grid point. doa() copies the band of the requested output
 * into mixing, normalises it, fills the spectrum over the search range and returns its peak. No
 * statistics are gathered here, so process() is empty and each result depends on the beamformer's
 * current data.
 */
#include "vexal/ssl/PostSRP.h"

#include "vexal/Params.h"
#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/mode/BFAlgorithm.h"
#include "vexal/ssl/Array.h"
#include "vexal/ssl/DOASpectrum.h"
#include "vexal/transform/PPFBankAnalyzer.h"
#include "vexal/util/Assert.h"
#include "vexal/util/MemoryBudget.h"

#include <cmath>
#include <vector>

namespace vexal {
namespace ssl {

struct PostSRPPrivate {
    int binLow = 0;
    int binHigh = 0;
    // Borrowed, so the destructor below leaves it alone.
    mode::BFAlgorithm* bf = nullptr;
    ComplexMatrix* mixing = nullptr;
    DOASpectrum* spectrum = nullptr;
    // One matrix per grid point, in the same order as the spectrum's indices.
    std::vector<ComplexMatrix*> steer;
    Vector* srp = nullptr;

    ~PostSRPPrivate()
    {
        delete mixing;
        delete spectrum;
        for (ComplexMatrix* s : steer)
            delete s;
        delete srp;
    }
};

PostSRP::PostSRP(const Params* params, mode::BFAlgorithm* bf)
{
    const Params& p = *params;
    VEXAL_ASSERT(p.fsout > 0.0);
    VEXAL_ASSERT(p.nummics > 1);
    VEXAL_ASSERT(p.numouts > 0);
    VEXAL_ASSERT(p.ssl_numscans > 0);
    VEXAL_ASSERT(p.ssl_elevation >= -90.0 && p.ssl_elevation <= 90.0);
    VEXAL_ASSERT(p.ssl_f_low >= 0.0 && p.ssl_f_high >= 0.0 && p.ssl_f_high <= p.fsout / 2.0);
    VEXAL_ASSERT(p.ssl_f_low < p.ssl_f_high);
    VEXAL_ASSERT(p.numouts == bf->numOuts());
    const float fsout = static_cast<float>(p.fsout);
    const int m = p.nummics;
    {
        // Needed only to convert between frequencies and bins, hence the narrow scope.
        transform::PPFBankAnalyzer analyzer(m, static_cast<int>(fsout * p.block_size));
        const int binLow = analyzer.freqToBin(fsout, static_cast<float>(p.ssl_f_low));
        const int binHigh = analyzer.freqToBin(fsout, static_cast<float>(p.ssl_f_high));
        // Both edge bins count: bins 10 to 20 make 11 columns.
        const int k = binHigh - binLow + 1;
        // A steering matrix per grid point: a fine grid over many mics would not fit the machine.
        requireStateBudget(stateBytes(m, p.ssl_numscans, k), "vexal, PostSRP",
                           "ssl_numscans too large for %d mics and %d bins: %d", m, k, p.ssl_numscans);
        pp = new PostSRPPrivate;
        pp->bf = bf;
        pp->binLow = binLow;
        pp->binHigh = binHigh;
        pp->mixing = new ComplexMatrix(m, k);
        pp->spectrum = new DOASpectrum(p.ssl_numscans);
        // Narrows the search only; steering matrices are still built for the whole grid.
        if (p.ssl_halfscan)
            pp->spectrum->setRange(-90.0f, 90.0f);
        Array array(m);
        for (int i = 0; i < m; ++i)
            array.setPosition(i, p.miccoor[i][0], p.miccoor[i][1], p.miccoor[i][2]);
        ComplexVector column(m);
        for (int i = 0; i < p.ssl_numscans; ++i) {
            ComplexMatrix* s = new ComplexMatrix(m, k);
            pp->steer.push_back(s);
            const float az = pp->spectrum->azimuthAt(i);
            for (int c = 0; c < k; ++c) {
                array.steering(az, p.ssl_elevation, analyzer.binToFreq(fsout, pp->binLow + c), &column);
                // Unit length keeps the score a measure of direction, not of vector size. A norm
                // near zero is left unscaled to avoid dividing by it.
                const float norm = std::sqrt(BLAS::power(&column));
                if (norm >= 1e-6f)
                    BLAS::scale(1.0f / norm, &column, &column);
                for (int r = 0; r < m; ++r)
                    s->set(r, c, column.get(r));
            }
        }
        pp->srp = new Vector(k);
    }
}

double PostSRP::stateBytes(int nummics, int numscans, int numbins)
{
    // Held in double so that large products cannot overflow an int. For 8 mics and 72 scans the
    // complex part is 8 + 576 = 584 rows of bins.
    const double m = nummics, bins = paddedCount(numbins);
    // Mixing vectors and the steering grid, the score row, and the grid's azimuths and values.
    return (m + numscans * m) * bins * sizeof(Complex) + bins * sizeof(float) + 2.0 * numscans * sizeof(float);
}

PostSRP::~PostSRP()
{
    delete pp;
}

int PostSRP::numMics() const
{
    return pp->bf->numMics();
}

int PostSRP::numOuts() const
{
    return pp->bf->numOuts();
}

int PostSRP::numBins() const
{
    return pp->bf->numBins();
}

int PostSRP::delay() const
{
    return pp->spectrum->numScans();
}

void PostSRP::process(const ComplexMatrix*) {}

float PostSRP::doa(int n, int* pidx, float* pval)
{
    const ComplexTensor3* t = pp->bf->sslData();
    // Without steering data the answer is 0 degrees, and pidx and pval are not written, so callers
    // should preset them.
    if (!t)
        return 0.0f;
    VEXAL_ASSERT(n >= 0 && n < numOuts());
    VEXAL_ASSERT(t->numRows() == numMics() && t->numColumns() == numOuts() && t->depth() == numBins());
    const int k = pp->binHigh - pp->binLow + 1;
    // The tensor spans all bins while mixing starts at binLow, hence the offset.
    for (int m = 0; m < numMics(); ++m)
        for (int c = 0; c < k; ++c)
            pp->mixing->set(m, c, t->get(m, n, pp->binLow + c));
    // Removes the gain of each bin, so that a loud bin does not outweigh the others in the sum.
    BLAS::normalizeColumns(pp->mixing, pp->mixing);
    int lower = 0, upper = 0;
    pp->spectrum->range(&lower, &upper);
    float* values = pp->spectrum->values();
    for (int i = lower; i <= upper; ++i) {
        // Yields one squared match per bin; with unit columns on both sides each is at most 1, so
        // the sum cannot exceed k apart from rounding.
        BLAS::dotColumnsAbs2(pp->steer[static_cast<size_t>(i)], pp->mixing, pp->srp);
        values[i] = BLAS::sum(pp->srp);
    }
    int idx = 0;
    float val = 0.0f;
    const float az = pp->spectrum->peak(&idx, &val);
    if (pidx)
        *pidx = idx;
    if (pval)
        *pval = val;
    return az;
}

void PostSRP::resetDoa()
{
    pp->spectrum->clear();
}

void PostSRP::save(std::ostream&) const {}

void PostSRP::load(std::istream&) {}

}  // namespace ssl
}  // namespace vexal
