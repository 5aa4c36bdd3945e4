/*
 * Applies beamformer weights read once from a binary table, or copies microphone rows through when
 * no path is given. The constructor loads and checks the table, then gives each output a look and
 * a private copy of that look's weights. setLook() swaps that copy for the nearest stored look,
 * and process() reads only the copies, so the table itself stays unchanged after loading. A change
 * of look therefore takes effect at the next process() call, with no fade between the two.
 */
#include "vexal/bf/Fixed.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/Vector.h"
#include "vexal/ssl/Angles.h"
#include "vexal/util/Assert.h"
#include "vexal/util/Error.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vexal {
namespace bf {

namespace {

const char* const kPrefix = "vexal, Fixed";

// Closes the file when loadFile ends, by return or by exception, so its error branches need no
// cleanup of their own.
struct FileCloser {
    std::FILE* file;
    ~FileCloser()
    {
        if (file)
            std::fclose(file);
    }
};

// Builds the value from single bytes, so the result does not depend on the host's byte order: 00
// 01 00 00 gives 256. The casts come before the shifts because a byte of 0x80 or more shifted by
// 24 would not fit a signed int.
uint32_t littleEndian32(const unsigned char* b)
{
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16
        | static_cast<uint32_t>(b[3]) << 24;
}

int32_t int32At(const unsigned char* b)
{
    const uint32_t u = littleEndian32(b);
    int32_t v;
    // Copying the bits keeps negative counts intact and avoids reading one type through a pointer
    // to another.
    std::memcpy(&v, &u, sizeof v);
    return v;
}

float float32At(const unsigned char* b)
{
    const uint32_t u = littleEndian32(b);
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// Leaves the position at the start again, since the header is read next. A failure yields -1,
// which can never equal the expected size and so ends in a refusal.
long fileSize(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0)
        return -1;
    return size;
}

}  // namespace

// Invariant with a file loaded: row o of outputWeights equals row lookIndex[o] of weights. The
// constructor and setLook() change both together; doing only one would make look() report a
// direction that process() does not use.
struct FixedPrivate {
    int nummics;
    int numouts;
    int numbins;
    int numlooks;  // 0 without a file
    std::unique_ptr<Vector> angles;
    std::unique_ptr<ComplexTensor3> weights;  // looks x mics x bins, conjugated
    std::vector<int> lookIndex;
    std::unique_ptr<ComplexTensor3> outputWeights;  // outputs x mics x bins
    // Scratch of mics x bins that carries one look from weights to outputWeights.
    std::unique_ptr<ComplexMatrix> work;
};

namespace {

// Reads and checks the whole file before anything of it is used: a file that
// does not hold exactly what its counts announce is refused.
void loadFile(FixedPrivate* p, const char* path)
{
    FileCloser closer{std::fopen(path, "rb")};
    if (!closer.file)
        raiseError(kPrefix, "Cannot load beamformers from: %s", path);
    std::FILE* file = closer.file;
    const long size = fileSize(file);

    unsigned char head[12];
    if (std::fread(head, 1, sizeof head, file) != sizeof head)
        raiseError(kPrefix, "Beamformer file too short: %s", path);
    // The header is three 32-bit integers in the order looks, bins, microphones.
    const int numlooks = int32At(head);
    const int numbins = int32At(head + 4);
    const int nummics = int32At(head + 8);
    if (nummics != p->nummics)
        raiseError(kPrefix, "No. of mics not match: %d, %d", nummics, p->nummics);
    if (numbins != p->numbins)
        raiseError(kPrefix, "No. of frequency bins not match: %d, %d", numbins, p->numbins);
    if (numlooks <= 0)
        raiseError(kPrefix, "No. of looks must be positive: %d", numlooks);
    // 12 header bytes, 4 per angle and 8 per complex weight, computed in 64 bits so large counts
    // do not overflow an int. Two looks, 3 bins and 4 microphones need 12 + 8 + 192 = 212 bytes.
    // The counts are checked first, so no negative one gets here.
    const long long expected = 12LL + 4LL * numlooks + 8LL * numlooks * numbins * nummics;
    if (size != expected)
        raiseError(kPrefix, "Wrong size of beamformer file: %s, %ld bytes, %lld expected", path, size, expected);

    std::vector<unsigned char> bytes(static_cast<size_t>(expected - 12));
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        raiseError(kPrefix, "Beamformer file too short: %s", path);

    p->numlooks = numlooks;
    p->angles.reset(new Vector(numlooks));
    float* angles = p->angles->data();
    for (int l = 0; l < numlooks; ++l) {
        angles[l] = float32At(&bytes[4 * static_cast<size_t>(l)]);
        if (!std::isfinite(angles[l]))
            raiseError(kPrefix, "Look angle %d not finite: %s", l, path);
        // nearestLook() searches by halves and depends on this order; equal neighbours are
        // accepted.
        if (l > 0 && angles[l] < angles[l - 1])
            raiseError(kPrefix, "Look angles not ascending: %s", path);
    }

    p->weights.reset(new ComplexTensor3(numlooks, nummics, numbins));
    Complex*** w = p->weights->data();
    const unsigned char* b = &bytes[4 * static_cast<size_t>(numlooks)];
    // In the file the microphone index runs fastest, then bin, then look, while the tensor is
    // indexed look, microphone, bin. The pointer b therefore advances in file order, whatever the
    // index order on the left.
    for (int l = 0; l < numlooks; ++l)
        for (int k = 0; k < numbins; ++k)
            for (int m = 0; m < nummics; ++m, b += 8) {
                // Negating the imaginary part here stores the conjugate, so process() can use a
                // plain complex product.
                w[l][m][k] = Complex{float32At(b), -float32At(b + 4)};
                if (!std::isfinite(w[l][m][k].re) || !std::isfinite(w[l][m][k].im))
                    raiseError(kPrefix, "Beamformer weight not finite: %s, look %d, bin %d, mic %d", path, l, k, m);
            }
}

}  // namespace

Fixed::Fixed(int nummics, int numouts, int numbins, const char* path) : pp(nullptr)
{
    VEXAL_ASSERT(nummics > 0);
    VEXAL_ASSERT(numouts >= 0);
    VEXAL_ASSERT(numbins > 0);
    // Held by a smart pointer until loading is over: if the constructor exits by an exception, the
    // destructor does not run and pp would not be freed.
    std::unique_ptr<FixedPrivate> p(new FixedPrivate());
    p->nummics = nummics;
    p->numouts = numouts;
    p->numbins = numbins;
    p->numlooks = 0;
    if (path && path[0]) {
        loadFile(p.get(), path);
        if (p->numouts == 0)
            p->numouts = p->numlooks;
    } else if (p->numouts == 0) {
        p->numouts = nummics;
    }

    p->lookIndex.assign(static_cast<size_t>(p->numouts), 0);
    p->outputWeights.reset(new ComplexTensor3(p->numouts, nummics, numbins));
    p->work.reset(new ComplexMatrix(nummics, numbins));
    pp = p.release();
    if (pp->numlooks > 0) {
        for (int o = 0; o < pp->numouts; ++o) {
            // Outputs beyond the number of looks share the last one: 5 outputs on 3 looks start
            // with looks 0, 1, 2, 2, 2.
            const int look = o < pp->numlooks - 1 ? o : pp->numlooks - 1;
            pp->lookIndex[o] = look;
            pp->weights->getRowSlice(look, pp->work.get());
            pp->outputWeights->setRowSlice(o, pp->work.get());
        }
    }
}

Fixed::~Fixed()
{
    delete pp;
}

int Fixed::numMics() const
{
    return pp->nummics;
}

int Fixed::numOuts() const
{
    return pp->numouts;
}

int Fixed::numBins() const
{
    return pp->numbins;
}

int Fixed::delay() const
{
    return 0;
}

void Fixed::lock(int, const float*) {}

void Fixed::unlock(int) {}

float Fixed::look(int n) const
{
    VEXAL_ASSERT(n >= 0 && n < pp->numouts);
    if (pp->numlooks == 0)
        return 0.0f;
    return pp->angles->get(pp->lookIndex[n]);
}

void Fixed::setLook(int n, float azimuth)
{
    VEXAL_ASSERT(n >= 0 && n < pp->numouts);
    // Without a file this gives 0, and look() keeps returning 0 whatever angle was asked for.
    const int look = nearestLook(azimuth);
    pp->lookIndex[n] = look;
    if (pp->numlooks > 0) {
        pp->weights->getRowSlice(look, pp->work.get());
        pp->outputWeights->setRowSlice(n, pp->work.get());
    }
}

// Binary search between the two stored angles that bracket the wrapped target;
// ties go to the lower index.
int Fixed::nearestLook(float azimuth) const
{
    if (pp->numlooks == 0)
        return 0;
    const float* angles = pp->angles->data();
    const float x = ssl::wrapDegrees(azimuth);
    int lo = 0;
    int hi = pp->numlooks - 1;
    int mid = (lo + hi) / 2;
    // Ends when lo and hi are neighbours or the same, as mid then equals lo. For angles -90, 0, 90
    // and x = 50, the first step sets lo to 1 and the loop stops with hi at 2; the distances are
    // 40 to hi and 50 to mid, so look 2 wins.
    while (mid != lo) {
        if (x > angles[mid])
            lo = mid;
        else if (x < angles[mid])
            hi = mid;
        else
            return mid;
        mid = (lo + hi) / 2;
    }
    if (std::fabs(ssl::angleDifference(angles[hi], x)) >= std::fabs(ssl::angleDifference(angles[mid], x)))
        return mid;
    return hi;
}

void Fixed::process(const ComplexMatrix* in, ComplexMatrix* out)
{
    VEXAL_ASSERT(in->numRows() == pp->nummics && in->numColumns() == pp->numbins);
    VEXAL_ASSERT(out->numRows() == pp->numouts && out->numColumns() == pp->numbins);
    const Complex* const* x = in->data();
    Complex** y = out->data();
    const int numbins = pp->numbins;
    if (pp->numlooks == 0) {
        // The smaller count keeps the copy from reading input rows that do not exist.
        const int rows = pp->numouts < pp->nummics ? pp->numouts : pp->nummics;
        for (int r = 0; r < rows; ++r)
            std::memcpy(y[r], x[r], sizeof(Complex) * numbins);
        return;
    }
    Complex*** w = pp->outputWeights->data();
    for (int o = 0; o < pp->numouts; ++o) {
        Complex* yo = y[o];
        // The output row is cleared before the input is read, so the two matrices must not share
        // storage.
        for (int k = 0; k < numbins; ++k)
            yo[k] = Complex{0.0f, 0.0f};
        for (int m = 0; m < pp->nummics; ++m) {
            const Complex* wm = w[o][m];
            const Complex* xm = x[m];
            // Summing one microphone at a time over all bins walks along rows instead of jumping
            // between them.
            for (int k = 0; k < numbins; ++k)
                yo[k] = complexAdd(yo[k], complexMultiply(wm[k], xm[k]));
        }
    }
}

ComplexTensor3* Fixed::sslData()
{
    return nullptr;
}

void Fixed::save(std::ostream&) const {}

void Fixed::load(std::istream&) {}

}  // namespace bf
}  // namespace vexal
