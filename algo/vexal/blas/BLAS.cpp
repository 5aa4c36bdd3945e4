/*
 * Provides the numeric kernels for real and complex vectors, matrices and three-way tensors, the
 * latter holding one small matrix per frequency bin. Sizes are checked by assertion and results go
 * into storage the caller supplies. A tensor element [i][j] is a contiguous run of bins, so the
 * heavier kernels put the bin loop innermost and often work in chunks of bins with stack
 * accumulators. Hermitian kernels mostly compute the upper triangle and mirror it, which keeps
 * both halves exact conjugates. The later parts build on this with factorisations, inverses,
 * rank-one updates and closed-form two-channel eigenproblems.
 */
#include "vexal/blas/BLAS.h"

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexal {
namespace BLAS {

namespace {

// Bins are processed in chunks with the per-bin accumulators on the stack, so
// that the inner loops run over contiguous bins of a fiber.
constexpr int kChunk = 32;
// Complex work elements kept on the stack by the rank-one updates.
constexpr int kWorkComplex = 1024;

// Work space for the rank-one updates: stack storage at every channel count
// the engine uses, the heap only beyond kWorkComplex channels.
class WorkSpace {
public:
    // Fits as many bins per chunk as the stack buffer allows. With 8 channels 1024 / 8 is 128,
    // capped to 32; with 64 channels the chunk is 16 and fills the buffer exactly; with 2000
    // channels the quotient is 0, raised to 1, and the 2000 elements go to the heap. The inner max
    // avoids dividing by zero, and the outer one keeps the chunk at 1 or more, without which the
    // callers' bin loops would not advance.
    explicit WorkSpace(int numchs)
    {
        chunk_ = std::max(1, std::min(kChunk, kWorkComplex / std::max(1, numchs)));
        if (numchs * chunk_ > kWorkComplex) {
            heap_.resize(static_cast<size_t>(numchs) * chunk_);
            data_ = heap_.data();
        } else {
            data_ = stack_;
        }
    }
    int chunk() const { return chunk_; }
    // Work row c, one element per bin of the chunk.
    Complex* row(int c) { return data_ + static_cast<size_t>(c) * chunk_; }

private:
    // The data_ pointer can refer to this member array, so an object has to stay where it was
    // built; a copied one would point into its source. Callers zero each row before summing into
    // it, because rows are reused from chunk to chunk.
    Complex stack_[kWorkComplex];
    std::vector<Complex> heap_;
    Complex* data_ = nullptr;
    int chunk_ = 1;
};

inline float abs2Of(Complex a) { return a.re * a.re + a.im * a.im; }

inline Complex mul(Complex a, Complex b)
{
    return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// Conjugates the first factor only, so the argument order matters: swapping the arguments
// conjugates the result. For a = i and b = 1 it gives -i, for a = 1 and b = i it gives i.
inline Complex conjMul(Complex a, Complex b)
{
    return Complex{a.re * b.re + a.im * b.im, a.re * b.im - a.im * b.re};
}

inline Complex conjOf(Complex a) { return Complex{a.re, -a.im}; }

inline Complex scaled(Complex a, float s) { return Complex{a.re * s, a.im * s}; }

inline Complex neg(Complex a) { return Complex{-a.re, -a.im}; }

inline Complex sumOf(Complex a, Complex b) { return Complex{a.re + b.re, a.im + b.im}; }

// pc[f] += a[0][f] b[0][f], then += a[1][f] b[1][f], ... for G term pairs in one
// pass over the bins: the same order of additions as G separate passes.
template <int G>
void addProducts(Complex* __restrict__ pc, const Complex* const* a, const Complex* const* b, int nf)
{
    // The __restrict__ on pc promises that the output fiber does not overlap an input fiber.
    // Callers have to keep that promise, otherwise the compiler may reorder loads and stores and
    // change the sums.
    int f = 0;
#if defined(__SSE2__)
    // Two bins per register in the interleaved layout. The real lane gets
    // a.re b.re + (-(a.im b.im)), which equals a.re b.re - a.im b.im exactly,
    // the imaginary lane a.re b.im + a.im b.re: the scalar formulas, bit for bit.
    const __m128 negRe = _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f);
    for (; f + 2 <= nf; f += 2) {
        // Loading four floats from pc[f].re takes in pc[f] and pc[f + 1], which relies on Complex
        // being two adjacent floats, re then im. The unaligned load lets a fiber start at any bin,
        // as the chunked callers' offsets may require.
        __m128 acc = _mm_loadu_ps(&pc[f].re);
        for (int g = 0; g < G; ++g) {
            const __m128 va = _mm_loadu_ps(&a[g][f].re);
            const __m128 vb = _mm_loadu_ps(&b[g][f].re);
            const __m128 re = _mm_shuffle_ps(va, va, _MM_SHUFFLE(2, 2, 0, 0));
            const __m128 im = _mm_shuffle_ps(va, va, _MM_SHUFFLE(3, 3, 1, 1));
            // Swapping re and im within each bin lines up the cross terms. For a = 1 + 2i and b =
            // 3 + 4i, re * vb is (3, 4) and im * swapped is (8, 6); with the sign of the real lane
            // flipped the sum is (-5, 10), the product a b.
            const __m128 swapped = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(2, 3, 0, 1));
            const __m128 prod = _mm_add_ps(_mm_mul_ps(re, vb),
                                           _mm_xor_ps(_mm_mul_ps(im, swapped), negRe));
            acc = _mm_add_ps(acc, prod);
        }
        _mm_storeu_ps(&pc[f].re, acc);
    }
#endif
    // Handles the last bin when nf is odd, or every bin when SSE2 is not available. Locals hold
    // the running sum, so the terms are added in the same order as in the vector loop.
    for (; f < nf; ++f) {
        float re = pc[f].re, im = pc[f].im;
        for (int g = 0; g < G; ++g) {
            const float pr = a[g][f].re * b[g][f].re - a[g][f].im * b[g][f].im;
            const float pi = a[g][f].re * b[g][f].im + a[g][f].im * b[g][f].re;
            re = re + pr;
            im = im + pi;
        }
        pc[f].re = re;
        pc[f].im = im;
    }
}

// Adds the count products a[k] b[k] into pc in ascending k, four at a time.
void accumulateProducts(Complex* pc, const Complex* const* a, const Complex* const* b, int count, int nf)
{
    int k = 0;
    for (; k + 4 <= count; k += 4)
        addProducts<4>(pc, a + k, b + k, nf);
    // The remainder is 0 to 3 terms. Seven terms take one pass of four and then case 3; a count
    // divisible by four falls to default and adds nothing.
    switch (count - k) {
    case 3: addProducts<3>(pc, a + k, b + k, nf); break;
    case 2: addProducts<2>(pc, a + k, b + k, nf); break;
    case 1: addProducts<1>(pc, a + k, b + k, nf); break;
    default: break;
    }
}

// Pointer tables for accumulateProducts, filled four terms at a time so that
// any term count works without allocating.
template <typename APtr, typename BPtr>
void accumulateTerms(Complex* pc, int count, int nf, APtr aOf, BPtr bOf)
{
    // The tables hold four pointers and are refilled per group: six terms give a group of four,
    // then one of two. aOf and bOf map a term index to the start of its fiber. The sum goes on top
    // of what pc already holds, so callers that want a plain product clear it first.
    const Complex* a[4];
    const Complex* b[4];
    for (int k0 = 0; k0 < count; k0 += 4) {
        const int g = std::min(4, count - k0);
        for (int k = 0; k < g; ++k) {
            a[k] = aOf(k0 + k);
            b[k] = bOf(k0 + k);
        }
        accumulateProducts(pc, a, b, g, nf);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Element-wise kernels

void add(const Vector* a, const Vector* b, Vector* c)
{
    // Each element is read before the same index is written, so c may be a or b itself. The same
    // holds for the other add, subtract and scale kernels below.
    VEXAL_ASSERT(a->size() == b->size() && a->size() == c->size());
    const float* pa = a->data();
    const float* pb = b->data();
    float* pc = c->data();
    const int n = c->size();
    for (int i = 0; i < n; ++i)
        pc[i] = pa[i] + pb[i];
}

void add(const Matrix* a, const Matrix* b, Matrix* c)
{
    VEXAL_ASSERT(a->numRows() == b->numRows() && a->numColumns() == b->numColumns());
    VEXAL_ASSERT(a->numRows() == c->numRows() && a->numColumns() == c->numColumns());
    const int rows = c->numRows(), cols = c->numColumns();
    // Rows are reached one by one through the row pointers, so the kernel does not depend on
    // consecutive rows being adjacent in memory.
    for (int i = 0; i < rows; ++i) {
        const float* pa = a->data()[i];
        const float* pb = b->data()[i];
        float* pc = c->data()[i];
        for (int j = 0; j < cols; ++j)
            pc[j] = pa[j] + pb[j];
    }
}

void add(const ComplexVector* a, const ComplexVector* b, ComplexVector* c)
{
    VEXAL_ASSERT(a->size() == b->size() && a->size() == c->size());
    const Complex* pa = a->data();
    const Complex* pb = b->data();
    Complex* pc = c->data();
    const int n = c->size();
    for (int i = 0; i < n; ++i) {
        pc[i].re = pa[i].re + pb[i].re;
        pc[i].im = pa[i].im + pb[i].im;
    }
}

void add(const ComplexMatrix* a, const ComplexMatrix* b, ComplexMatrix* c)
{
    VEXAL_ASSERT(a->numRows() == b->numRows() && a->numColumns() == b->numColumns());
    VEXAL_ASSERT(a->numRows() == c->numRows() && a->numColumns() == c->numColumns());
    const int rows = c->numRows(), cols = c->numColumns();
    for (int i = 0; i < rows; ++i) {
        const Complex* pa = a->data()[i];
        const Complex* pb = b->data()[i];
        Complex* pc = c->data()[i];
        for (int j = 0; j < cols; ++j) {
            pc[j].re = pa[j].re + pb[j].re;
            pc[j].im = pa[j].im + pb[j].im;
        }
    }
}

void subtract(const Vector* a, const Vector* b, Vector* c)
{
    VEXAL_ASSERT(a->size() == b->size() && a->size() == c->size());
    const float* pa = a->data();
    const float* pb = b->data();
    float* pc = c->data();
    const int n = c->size();
    for (int i = 0; i < n; ++i)
        pc[i] = pa[i] - pb[i];
}

void subtract(const ComplexVector* va, const ComplexVector* vb, ComplexVector* vc)
{
    VEXAL_ASSERT(vc->size() == va->size());
    VEXAL_ASSERT(vc->size() == vb->size());
    const Complex* pa = va->data();
    const Complex* pb = vb->data();
    Complex* pc = vc->data();
    const int n = vc->size();
    for (int i = 0; i < n; ++i) {
        pc[i].re = pa[i].re - pb[i].re;
        pc[i].im = pa[i].im - pb[i].im;
    }
}

void subtract(const ComplexMatrix* a, const ComplexMatrix* b, ComplexMatrix* c)
{
    // Comparing both other operands with a is enough: equal sizes carry over, so b and c also
    // match each other.
    a->checkSameSize(b);
    a->checkSameSize(c);
    const int rows = c->numRows(), cols = c->numColumns();
    for (int i = 0; i < rows; ++i) {
        const Complex* pa = a->data()[i];
        const Complex* pb = b->data()[i];
        Complex* pc = c->data()[i];
        for (int j = 0; j < cols; ++j) {
            pc[j].re = pa[j].re - pb[j].re;
            pc[j].im = pa[j].im - pb[j].im;
        }
    }
}

void scale(float x, const Vector* a, Vector* b)
{
    VEXAL_ASSERT(a->size() == b->size());
    const float* pa = a->data();
    float* pb = b->data();
    const int n = b->size();
    for (int i = 0; i < n; ++i)
        pb[i] = x * pa[i];
}

void scale(float x, const Matrix* a, Matrix* b)
{
    VEXAL_ASSERT(a->numRows() == b->numRows() && a->numColumns() == b->numColumns());
    const int rows = b->numRows(), cols = b->numColumns();
    for (int i = 0; i < rows; ++i) {
        const float* pa = a->data()[i];
        float* pb = b->data()[i];
        for (int j = 0; j < cols; ++j)
            pb[j] = x * pa[j];
    }
}

void scale(float x, const ComplexVector* a, ComplexVector* b)
{
    VEXAL_ASSERT(a->size() == b->size());
    const Complex* pa = a->data();
    Complex* pb = b->data();
    const int n = b->size();
    for (int i = 0; i < n; ++i) {
        pb[i].re = x * pa[i].re;
        pb[i].im = x * pa[i].im;
    }
}

void scale(float x, const ComplexMatrix* a, ComplexMatrix* b)
{
    VEXAL_ASSERT(a->numRows() == b->numRows() && a->numColumns() == b->numColumns());
    const int rows = b->numRows(), cols = b->numColumns();
    for (int i = 0; i < rows; ++i) {
        const Complex* pa = a->data()[i];
        Complex* pb = b->data()[i];
        for (int j = 0; j < cols; ++j) {
            pb[j].re = x * pa[j].re;
            pb[j].im = x * pa[j].im;
        }
    }
}

void scaleColumns(const Vector* s, const ComplexMatrix* m, ComplexMatrix* r)
{
    m->checkSameSize(r);
    // One factor per column, applied to every row. Where columns are frequency bins, this weights
    // each bin alike in all channels.
    VEXAL_ASSERT(s->size() == m->numColumns());
    const float* ps = s->data();
    const int rows = m->numRows(), cols = m->numColumns();
    for (int i = 0; i < rows; ++i) {
        const Complex* pm = m->data()[i];
        Complex* pr = r->data()[i];
        for (int j = 0; j < cols; ++j) {
            pr[j].re = ps[j] * pm[j].re;
            pr[j].im = ps[j] * pm[j].im;
        }
    }
}

void scaleColumns(const Vector* s, const Matrix* m, Matrix* r)
{
    m->checkSameSize(r);
    VEXAL_ASSERT(s->size() == m->numColumns());
    const float* ps = s->data();
    const int rows = m->numRows(), cols = m->numColumns();
    for (int i = 0; i < rows; ++i) {
        const float* pm = m->data()[i];
        float* pr = r->data()[i];
        for (int j = 0; j < cols; ++j)
            pr[j] = ps[j] * pm[j];
    }
}

void multiplyElements(const Vector* a, const Vector* b, Vector* c)
{
    VEXAL_ASSERT(a->size() == c->size() && b->size() == c->size());
    const float* pa = a->data();
    const float* pb = b->data();
    float* pc = c->data();
    const int n = c->size();
    for (int i = 0; i < n; ++i)
        pc[i] = pa[i] * pb[i];
}

void multiplyElements(const Vector* a, const ComplexVector* b, ComplexVector* c)
{
    VEXAL_ASSERT(a->size() == c->size() && b->size() == c->size());
    const float* pa = a->data();
    const Complex* pb = b->data();
    Complex* pc = c->data();
    const int n = c->size();
    for (int i = 0; i < n; ++i) {
        pc[i].re = pa[i] * pb[i].re;
        pc[i].im = pa[i] * pb[i].im;
    }
}

void multiplyElements(const ComplexVector* a, const ComplexVector* b, ComplexVector* c)
{
    VEXAL_ASSERT(a->size() == c->size() && b->size() == c->size());
    const Complex* pa = a->data();
    const Complex* pb = b->data();
    Complex* pc = c->data();
    const int n = c->size();
    // The product is formed from values before the store, so c may share storage with a or b here,
    // unlike in the two variants that write re and im separately.
    for (int i = 0; i < n; ++i)
        pc[i] = mul(pa[i], pb[i]);
}

// Computes conj(a) times b, so a is the conjugated operand. The real part is stored before the
// imaginary part is computed from the inputs, hence c has to be separate from a and b; writing
// into an input would feed the new real part into the imaginary one.
void multiplyConjugateElements(const ComplexVector* a, const ComplexVector* b, ComplexVector* c)
{
    VEXAL_ASSERT(a->size() == c->size() && b->size() == c->size());
    const Complex* pa = a->data();
    const Complex* pb = b->data();
    Complex* pc = c->data();
    const int n = c->size();
    for (int i = 0; i < n; ++i) {
        pc[i].re = pa[i].re * pb[i].re + pa[i].im * pb[i].im;
        pc[i].im = pa[i].re * pb[i].im - pa[i].im * pb[i].re;
    }
}

void multiplyElements(const ComplexMatrix* a, const ComplexMatrix* b, ComplexMatrix* c)
{
    VEXAL_ASSERT(a->numRows() == b->numRows() && a->numColumns() == b->numColumns());
    VEXAL_ASSERT(a->numRows() == c->numRows() && a->numColumns() == c->numColumns());
    const int rows = c->numRows(), cols = c->numColumns();
    for (int i = 0; i < rows; ++i) {
        const Complex* pa = a->data()[i];
        const Complex* pb = b->data()[i];
        Complex* pc = c->data()[i];
        for (int j = 0; j < cols; ++j) {
            // The new real part is stored while pa[j].re and pb[j].re are still needed on the next
            // line, so c must not be a or b.
            pc[j].re = pa[j].re * pb[j].re - pa[j].im * pb[j].im;
            pc[j].im = pa[j].re * pb[j].im + pa[j].im * pb[j].re;
        }
    }
}

void multiplyAdd(const Vector* a, const Vector* b, const Vector* c, Vector* r)
{
    VEXAL_ASSERT(a->size() == b->size());
    VEXAL_ASSERT(a->size() == c->size());
    VEXAL_ASSERT(a->size() == r->size());
    const float* pa = a->data();
    const float* pb = b->data();
    const float* pc = c->data();
    float* pr = r->data();
    const int n = r->size();
    // The first argument is the addend and the other two are the factors: a = 1, b = 2 and c = 3
    // give 7.
    for (int i = 0; i < n; ++i)
        pr[i] = pb[i] * pc[i] + pa[i];
}

void reciprocal(float x, const Matrix* in, Matrix* out)
{
    in->checkSameSize(out);
    const int rows = in->numRows(), cols = in->numColumns();
    for (int i = 0; i < rows; ++i) {
        const float* pin = in->data()[i];
        float* pout = out->data()[i];
        for (int j = 0; j < cols; ++j) {
            // The offset x goes in before the division, so a positive x keeps the result finite
            // for a zero element: 0 with x = 0.5 gives 2. A sum of exactly zero gives infinity.
            const float d = pin[j] + x;
            pout[j] = static_cast<float>(1.0 / static_cast<double>(d));
        }
    }
}

void fill(float* values, int count, float value)
{
    for (int i = 0; i < count; ++i)
        values[i] = value;
}

// Subtracts a times the previous sample. The argument last stands for the sample before this
// block, and the return value is the last for the next one, so chained calls act as on one long
// signal. With a = 0.5, last = 2 and x = {4, 6}, y is {3, 4} and 6 is returned.
float preEmphasis(float a, float last, const Vector* x, Vector* y)
{
    VEXAL_ASSERT(x->size() == y->size());
    const float* px = x->data();
    float* py = y->data();
    const int n = x->size();
    // Saved before the loop, because with y equal to x the last input sample is overwritten at
    // once. The block needs at least one sample, since an empty one has no element n - 1.
    const float r = px[n - 1];
    // Back to front, so that y may be x.
    for (int i = n - 1; i >= 1; --i)
        py[i] = px[i] - a * px[i - 1];
    py[0] = px[0] - a * last;
    return r;
}

// Undoes preEmphasis when given the same a and a matching start value: each output is the input
// plus a times the previous output. With a = 0.5 and last = 2, {3, 4} becomes 0.5 * 2 + 3 = 4 and
// 0.5 * 4 + 4 = 6. The returned state is the last output, or last itself for an empty block, and
// goes into the next call.
float deEmphasis(float a, float last, const Vector* x, Vector* y)
{
    VEXAL_ASSERT(x->size() == y->size());
    const float* px = x->data();
    float* py = y->data();
    const int n = x->size();
    float s = last;
    for (int i = 0; i < n; ++i) {
        s = a * s + px[i];
        py[i] = s;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Reductions, powers, normalisation

float sum(const float* values, int count)
{
    // Adds strictly from left to right in single precision. Changing the order, for instance by
    // summing in groups, can change the last bits of the results.
    float s = 0.0f;
    for (int i = 0; i < count; ++i)
        s = s + values[i];
    return s;
}

float sum(const Vector* v) { return sum(v->data(), v->size()); }

// The count has to be above zero: an empty range would divide 0 by 0 and give NaN.
float mean(const float* values, int count) { return sum(values, count) / count; }

float power(const ComplexMatrix* m)
{
    float s = 0.0f;
    const int rows = m->numRows(), cols = m->numColumns();
    for (int i = 0; i < rows; ++i) {
        const Complex* pm = m->data()[i];
        for (int j = 0; j < cols; ++j)
            s = s + abs2Of(pm[j]);
    }
    return s;
}

float power(const ComplexVector* v)
{
    float s = 0.0f;
    const Complex* pv = v->data();
    const int n = v->size();
    for (int i = 0; i < n; ++i)
        s = s + abs2Of(pv[i]);
    return s;
}

float rowPower(const ComplexMatrix* m, int i)
{
    // Asserts the row index here, as the row pointer is then used directly.
    VEXAL_ASSERT(i >= 0 && i < m->numRows());
    float s = 0.0f;
    const Complex* pm = m->data()[i];
    const int cols = m->numColumns();
    for (int j = 0; j < cols; ++j)
        s = s + abs2Of(pm[j]);
    return s;
}

void meanVariance(const float* values, int count, float* mean, float* variance)
{
    // The qualifier is needed because the output parameter named mean hides the function inside
    // this body.
    const float mu = BLAS::mean(values, count);
    float var = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float d = values[i] - mu;
        var = var + d * d;
    }
    // Divides by count and not by count - 1, so this is the variance of the given values
    // themselves: {1, 3} has mean 2 and variance 1. Either output pointer may be null when the
    // caller does not want that result.
    var = var / count;
    if (mean)
        *mean = mu;
    if (variance)
        *variance = var;
}

void max(const float* values, int count, int* index, float* value)
{
    // Starts from the lowest finite float with index -1. An empty range returns just these, and so
    // does one with nothing above that value, such as a range of NaNs.
    float best = -3.4028235e38f;
    int at = -1;
    for (int i = 0; i < count; ++i) {
        // The strict comparison keeps the first of equal maxima, so {2, 5, 5} yields index 1. A
        // NaN compares false and is passed over.
        if (values[i] > best) {
            best = values[i];
            at = i;
        }
    }
    if (index)
        *index = at;
    if (value)
        *value = best;
}

void max(const Vector* v, int* index, float* value) { max(v->data(), v->size(), index, value); }

void sumRows(const Matrix* m, Vector* v)
{
    VEXAL_ASSERT(m->numRows() == v->size());
    float* pv = v->data();
    const int rows = m->numRows(), cols = m->numColumns();
    for (int i = 0; i < rows; ++i) {
        const float* pm = m->data()[i];
        // Accumulates in a local and stores once per row, so v receives the finished sum and needs
        // no clearing beforehand.
        float s = 0.0f;
        for (int j = 0; j < cols; ++j)
            s = s + pm[j];
        pv[i] = s;
    }
}

void rowPowers(const ComplexMatrix* m, Vector* v)
{
    VEXAL_ASSERT(m->numRows() == v->size());
    float* pv = v->data();
    const int rows = m->numRows(), cols = m->numColumns();
    for (int i = 0; i < rows; ++i) {
        const Complex* pm = m->data()[i];
        float s = 0.0f;
        for (int j = 0; j < cols; ++j)
            s = s + abs2Of(pm[j]);
        pv[i] = s;
    }
}

// Sums the power over the rows for columns offset to offset + len - 1. The entries of v outside
// that range keep their values, so a caller can refresh one band and leave the others, though v
// still has the full column count.
void columnPowers(const ComplexMatrix* m, Vector* v, int offset, int len)
{
    VEXAL_ASSERT(m->numColumns() == v->size());
    VEXAL_ASSERT(offset >= 0 && offset < m->numColumns());
    VEXAL_ASSERT(len > 0 && offset + len <= m->numColumns());
    float* pv = v->data();
    for (int j = offset; j < offset + len; ++j)
        pv[j] = 0.0f;
    const int rows = m->numRows();
    // Rows form the outer loop so that memory is read along contiguous rows; that is why the range
    // of v has to be cleared beforehand.
    for (int i = 0; i < rows; ++i) {
        const Complex* pm = m->data()[i];
        for (int j = offset; j < offset + len; ++j)
            pv[j] = pv[j] + abs2Of(pm[j]);
    }
}

void abs2(const ComplexVector* cv, Vector* v)
{
    VEXAL_ASSERT(cv->size() == v->size());
    const Complex* pc = cv->data();
    float* pv = v->data();
    const int n = v->size();
    for (int i = 0; i < n; ++i)
        pv[i] = abs2Of(pc[i]);
}

void abs2(const ComplexMatrix* m, Matrix* abs2)
{
    VEXAL_ASSERT(m->numRows() == abs2->numRows());
    VEXAL_ASSERT(m->numColumns() == abs2->numColumns());
    const int rows = m->numRows(), cols = m->numColumns();
    for (int i = 0; i < rows; ++i) {
        const Complex* pm = m->data()[i];
        float* pa = abs2->data()[i];
        for (int j = 0; j < cols; ++j)
            pa[j] = abs2Of(pm[j]);
    }
}

void abs2Row(const ComplexMatrix* m, int i, Vector* abs2)
{
    VEXAL_ASSERT(m->numColumns() == abs2->size());
    float* pa = abs2->data();
    const int cols = m->numColumns();
    // Through the accessor, which asserts the row index.
    for (int j = 0; j < cols; ++j)
        pa[j] = m->abs2(i, j);
}

// Takes the natural logarithm of the power plus x. A positive x bounds the result from below: a
// zero element gives log(x) instead of minus infinity, and x = 1 maps it to 0. Being based on
// power, the value for a large element is close to twice the log of its magnitude.
void logAbs2(float x, const ComplexVector* cv, Vector* v)
{
    VEXAL_ASSERT(cv->size() == v->size());
    const Complex* pc = cv->data();
    float* pv = v->data();
    const int n = v->size();
    for (int i = 0; i < n; ++i)
        pv[i] = std::log(abs2Of(pc[i]) + x);
}

void logAbs2(float x, const ComplexMatrix* cm, Matrix* m)
{
    VEXAL_ASSERT(cm->numRows() == m->numRows() && cm->numColumns() == m->numColumns());
    const int rows = m->numRows(), cols = m->numColumns();
    for (int i = 0; i < rows; ++i) {
        const Complex* pc = cm->data()[i];
        float* pm = m->data()[i];
        for (int j = 0; j < cols; ++j)
            pm[j] = std::log(abs2Of(pc[j]) + x);
    }
}

void normalize(const ComplexVector* v, ComplexVector* u)
{
    VEXAL_ASSERT(v->size() == u->size());
    const Complex* pv = v->data();
    Complex* pu = u->data();
    const int n = v->size();
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
        s = s + abs2Of(pv[i]);
    const float nrm = std::sqrt(s);
    // Written as a negated comparison so that a NaN norm also returns early. In that case u is
    // left untouched, not zeroed, so a caller that passes a separate u should have something valid
    // in it already.
    if (!(static_cast<double>(nrm) >= 1e-6))
        return;
    for (int i = 0; i < n; ++i) {
        // A single element 3 + 4i has norm 5 and becomes 0.6 + 0.8i. Only the length changes; the
        // phases stay.
        pu[i].re = pv[i].re / nrm;
        pu[i].im = pv[i].im / nrm;
    }
}

void normalizeColumns(const ComplexMatrix* m, ComplexMatrix* out)
{
    m->checkSameSize(out);
    const int rows = m->numRows(), cols = m->numColumns();
    for (int j = 0; j < cols; ++j) {
        float s = 0.0f;
        for (int i = 0; i < rows; ++i)
            s = s + abs2Of(m->data()[i][j]);
        const float nrm = std::sqrt(s);
        // Skips columns that are nearly zero or contain NaN, leaving that column of out as it was.
        // The other columns are still normalised.
        if (!(static_cast<double>(nrm) >= 1e-6))
            continue;
        for (int i = 0; i < rows; ++i) {
            // The element is copied whole before the store, and the norm was finished earlier, so
            // out may be m.
            const Complex e = m->data()[i][j];
            out->data()[i][j] = Complex{e.re / nrm, e.im / nrm};
        }
    }
}

// Gives the squared magnitude of the inner product of matching columns, with x conjugated. Because
// of the magnitude, exchanging x and y leaves the value unchanged.
void dotColumnsAbs2(const ComplexMatrix* x, const ComplexMatrix* y, Vector* ysq)
{
    x->checkSameSize(y);
    VEXAL_ASSERT(ysq->size() == x->numColumns());
    const int rows = x->numRows(), cols = x->numColumns();
    float* pq = ysq->data();
    // Works in blocks of 32 columns so that the partial sums fit on the stack while rows are still
    // read contiguously; 70 columns are done as 32, 32 and 6.
    for (int j0 = 0; j0 < cols; j0 += kChunk) {
        const int nb = std::min(kChunk, cols - j0);
        float re[kChunk], im[kChunk];
        for (int b = 0; b < nb; ++b)
            re[b] = im[b] = 0.0f;
        for (int i = 0; i < rows; ++i) {
            const Complex* px = x->data()[i] + j0;
            const Complex* py = y->data()[i] + j0;
            for (int b = 0; b < nb; ++b) {
                re[b] = re[b] + (px[b].re * py[b].re + px[b].im * py[b].im);
                im[b] = im[b] + (px[b].re * py[b].im - px[b].im * py[b].re);
            }
        }
        for (int b = 0; b < nb; ++b)
            pq[j0 + b] = re[b] * re[b] + im[b] * im[b];
    }
}

// ---------------------------------------------------------------------------
// Per-bin matrix products. Loops keep bins innermost; each element still adds
// its terms in ascending order of the summed index.

void multiplyBins(const ComplexTensor3* a, const ComplexMatrix* s, ComplexMatrix* x)
{
    // For each bin f this is a matrix times a vector: row j of x collects a[j][k] s[k] over k, and
    // bins never mix.
    VEXAL_ASSERT(a->numRows() == x->numRows());
    VEXAL_ASSERT(a->numColumns() == s->numRows());
    VEXAL_ASSERT(a->depth() == s->numColumns());
    VEXAL_ASSERT(a->depth() == x->numColumns());
    const int m = a->numRows(), p = a->numColumns(), nf = a->depth();
    for (int j = 0; j < m; ++j) {
        Complex* px = x->data()[j];
        // The output row is cleared before any input is read, since accumulateTerms only adds. For
        // this reason x has to be separate from s.
        for (int f = 0; f < nf; ++f)
            px[f] = Complex{0.0f, 0.0f};
        accumulateTerms(px, p, nf, [&](int k) { return a->data()[j][k]; },
                        [&](int k) { return s->data()[k]; });
    }
}

void multiplyBinsAbs2(const ComplexTensor3* a, const ComplexMatrix* s, Matrix* xsq)
{
    VEXAL_ASSERT(a->numRows() == xsq->numRows());
    VEXAL_ASSERT(a->numColumns() == s->numRows());
    VEXAL_ASSERT(a->depth() == s->numColumns());
    VEXAL_ASSERT(a->depth() == xsq->numColumns());
    const int m = a->numRows(), p = a->numColumns(), nf = a->depth();
    for (int j = 0; j < m; ++j) {
        float* pq = xsq->data()[j];
        for (int f0 = 0; f0 < nf; f0 += kChunk) {
            const int nb = std::min(kChunk, nf - f0);
            // The complex sum is needed only for its squared magnitude, so it lives in these
            // chunk-sized arrays and the caller has no need of a complex matrix for the
            // intermediate result.
            float re[kChunk], im[kChunk];
            for (int b = 0; b < nb; ++b)
                re[b] = im[b] = 0.0f;
            for (int k = 0; k < p; ++k) {
                const Complex* pa = a->data()[j][k] + f0;
                const Complex* ps = s->data()[k] + f0;
                for (int b = 0; b < nb; ++b) {
                    re[b] = (pa[b].re * ps[b].re - pa[b].im * ps[b].im) + re[b];
                    im[b] = (pa[b].re * ps[b].im + pa[b].im * ps[b].re) + im[b];
                }
            }
            // Squares after all p terms are in. Squaring term by term would lose the cancellation
            // between channels: 1 and -1 must give 0, not 2.
            for (int b = 0; b < nb; ++b)
                pq[f0 + b] = re[b] * re[b] + im[b] * im[b];
        }
    }
}

void multiplyBins(const ComplexTensor3* ta, const ComplexTensor3* tb, ComplexTensor3* tc)
{
    VEXAL_ASSERT(ta->depth() == tb->depth() && ta->depth() == tc->depth());
    VEXAL_ASSERT(ta->numColumns() == tb->numRows());
    VEXAL_ASSERT(ta->numRows() == tc->numRows() && tb->numColumns() == tc->numColumns());
    const int m = ta->numRows(), p = ta->numColumns(), n = tb->numColumns(), nf = ta->depth();
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
            Complex* pc = tc->data()[i][j];
            // Clears element (i, j) of the result before reading ta and tb, so tc must be a tensor
            // of its own and not one of the factors.
            for (int f = 0; f < nf; ++f)
                pc[f] = Complex{0.0f, 0.0f};
            accumulateTerms(pc, p, nf, [&](int k) { return ta->data()[i][k]; },
                            [&](int k) { return tb->data()[k][j]; });
        }
    }
}

// Adds the sum over the rows of a times b to c, column by column, with neither factor conjugated.
// The previous content of c is kept as the starting value, so the caller clears it to get a plain
// sum.
void accumulateColumnProducts(const ComplexMatrix* a, const ComplexMatrix* b, ComplexVector* c)
{
    VEXAL_ASSERT(a->numRows() == b->numRows() && a->numColumns() == b->numColumns());
    VEXAL_ASSERT(c->size() == a->numColumns());
    const int rows = a->numRows(), cols = a->numColumns();
    accumulateTerms(c->data(), rows, cols, [&](int i) { return a->data()[i]; },
                    [&](int i) { return b->data()[i]; });
}

void accumulateColumnProducts(const ComplexTensor3* a, const ComplexTensor3* b, ComplexMatrix* c)
{
    a->checkSameSize(b);
    VEXAL_ASSERT(a->numColumns() == c->numRows() && a->depth() == c->numColumns());
    const int rows = a->numRows(), cols = a->numColumns(), nf = a->depth();
    // The same accumulation per bin: entry (j, f) of c gains the sum over i of a[i][j][f]
    // b[i][j][f], on top of what it held.
    for (int j = 0; j < cols; ++j)
        accumulateTerms(c->data()[j], rows, nf, [&](int i) { return a->data()[i][j]; },
                        [&](int i) { return b->data()[i][j]; });
}

// Evaluates w^H T w per bin for a Hermitian T, with w the bin's column of mw. Such a form is real,
// so only real parts are summed, and only the diagonal and the upper triangle of tc are read; a
// stale lower triangle has no effect.
void quadraticForm(const ComplexTensor3* tc, const ComplexMatrix* mw, Vector* q)
{
    VEXAL_ASSERT(tc->numRows() == tc->numColumns());
    VEXAL_ASSERT(tc->numRows() == mw->numRows());
    VEXAL_ASSERT(tc->depth() == mw->numColumns());
    VEXAL_ASSERT(tc->depth() == q->size());
    const int n = tc->numRows(), nf = tc->depth();
    float* pq = q->data();
    for (int f = 0; f < nf; ++f)
        pq[f] = 0.0f;
    for (int j = 0; j < n; ++j) {
        const Complex* wj = mw->data()[j];
        const Complex* tjj = tc->data()[j][j];
        for (int f = 0; f < nf; ++f)
            pq[f] = abs2Of(wj[f]) * tjj[f].re + pq[f];
        for (int k = j + 1; k < n; ++k) {
            const Complex* wk = mw->data()[k];
            const Complex* tjk = tc->data()[j][k];
            for (int f = 0; f < nf; ++f) {
                // Forms conj(wj) wk. The pairs (j, k) and (k, j) are conjugates, so the pair adds
                // twice the real part of this times t_jk. With T = {{2, 1}, {1, 2}} and w = (1, 1)
                // the sum runs 2, then 2 + 2 = 4, then 4 + 2 = 6.
                const float cre = wj[f].re * wk[f].re + wj[f].im * wk[f].im;
                const float cim = wj[f].re * wk[f].im - wj[f].im * wk[f].re;
                pq[f] = pq[f] + 2.0f * (cre * tjk[f].re - cim * tjk[f].im);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Recursive averages and covariance updates

void updateAverage(float a, const Matrix* avgm, float b, const Matrix* m, Matrix* result)
{
    VEXAL_ASSERT(avgm->numRows() == m->numRows() && avgm->numColumns() == m->numColumns());
    VEXAL_ASSERT(avgm->numRows() == result->numRows() &&
                 avgm->numColumns() == result->numColumns());
    const int rows = avgm->numRows(), cols = avgm->numColumns();
    for (int i = 0; i < rows; ++i) {
        const float* pa = avgm->data()[i];
        const float* pm = m->data()[i];
        float* pr = result->data()[i];
        // The two weights are independent and need not add up to 1, so callers can use the same
        // kernel for a decaying sum as well as for an average. The result may be the old average
        // itself.
        for (int j = 0; j < cols; ++j)
            pr[j] = a * pa[j] + b * pm[j];
    }
}

void updateAverage(float a, const Vector* avgv, float b, const Vector* v, Vector* result)
{
    VEXAL_ASSERT(avgv->size() == v->size());
    VEXAL_ASSERT(avgv->size() == result->size());
    const float* pa = avgv->data();
    const float* pv = v->data();
    float* pr = result->data();
    const int n = avgv->size();
    for (int i = 0; i < n; ++i)
        pr[i] = a * pa[i] + b * pv[i];
}

void updatePower(float a, const Vector* va, float b, const ComplexVector* vx, Vector* out)
{
    VEXAL_ASSERT(va->size() == vx->size());
    va->checkSameSize(out);
    const float* pa = va->data();
    const Complex* px = vx->data();
    float* po = out->data();
    const int n = va->size();
    for (int i = 0; i < n; ++i)
        po[i] = a * pa[i] + abs2Of(px[i]) * b;
}

// Variant with its own decay and gain per element, for cases where bins adapt at different speeds.
void updatePower(const Vector* alpha, const Vector* va, const Vector* beta,
                 const ComplexVector* vx, Vector* out)
{
    VEXAL_ASSERT(va->size() == vx->size());
    va->checkSameSize(out);
    va->checkSameSize(alpha);
    va->checkSameSize(beta);
    const float* pal = alpha->data();
    const float* pbe = beta->data();
    const float* pa = va->data();
    const Complex* px = vx->data();
    float* po = out->data();
    const int n = va->size();
    for (int i = 0; i < n; ++i)
        po[i] = pal[i] * pa[i] + abs2Of(px[i]) * pbe[i];
}

void updateCrossPower(float a, const ComplexVector* in, float b, const ComplexVector* x,
                      const ComplexVector* y, ComplexVector* out)
{
    in->checkSameSize(x);
    in->checkSameSize(y);
    in->checkSameSize(out);
    const Complex* pin = in->data();
    const Complex* px = x->data();
    const Complex* py = y->data();
    Complex* po = out->data();
    const int n = in->size();
    for (int i = 0; i < n; ++i) {
        // The new term is conj(x) y, with x conjugated, unlike the covariance kernels below, which
        // conjugate the second operand. The update can run in place on in, as each part depends
        // only on the same part of in, but out must not be x or y.
        po[i].re = a * pin[i].re + (px[i].re * py[i].re + px[i].im * py[i].im) * b;
        po[i].im = a * pin[i].im + (px[i].re * py[i].im - px[i].im * py[i].re) * b;
    }
}

void updateCrossPower(const Vector* alpha, const ComplexVector* in, const Vector* beta,
                      const ComplexVector* x, const ComplexVector* y, ComplexVector* out)
{
    const ComplexVector* va = in;
    in->checkSameSize(x);
    in->checkSameSize(y);
    in->checkSameSize(out);
    VEXAL_ASSERT(va->size() == alpha->size());
    alpha->checkSameSize(beta);
    const float* pal = alpha->data();
    const float* pbe = beta->data();
    const Complex* pin = in->data();
    const Complex* px = x->data();
    const Complex* py = y->data();
    Complex* po = out->data();
    const int n = in->size();
    for (int i = 0; i < n; ++i) {
        // Same conjugation as in the scalar form: alpha and beta are looked up per element and x
        // is the conjugated factor.
        po[i].re = pal[i] * pin[i].re + (px[i].re * py[i].re + px[i].im * py[i].im) * pbe[i];
        po[i].im = pal[i] * pin[i].im + (px[i].re * py[i].im - px[i].im * py[i].re) * pbe[i];
    }
}

namespace {

// out_f = alpha_f cxx_f + beta_f x_f x_f^H from the upper triangle of cxx;
// Alpha and Beta give the coefficient of bin f.
template <typename Alpha, typename Beta>
void covarianceUpdate(Alpha alphaOf, const ComplexTensor3* cxx, Beta betaOf,
                      const ComplexMatrix* x, ComplexTensor3* out)
{
    const int n = cxx->numRows(), nf = cxx->depth();
    for (int i = 0; i < n; ++i) {
        const Complex* xi = x->data()[i];
        const Complex* cii = cxx->data()[i][i];
        Complex* oii = out->data()[i][i];
        for (int f = 0; f < nf; ++f) {
            const float re = alphaOf(f) * cii[f].re + (xi[f].re * xi[f].re + xi[f].im * xi[f].im) * betaOf(f);
            // The imaginary part is set to exactly zero, as a Hermitian diagonal requires, so no
            // rounding residue can build up over repeated updates.
            oii[f] = Complex{re, 0.0f};
        }
        for (int j = i + 1; j < n; ++j) {
            const Complex* xj = x->data()[j];
            const Complex* cij = cxx->data()[i][j];
            Complex* oij = out->data()[i][j];
            Complex* oji = out->data()[j][i];
            for (int f = 0; f < nf; ++f) {
                const float al = alphaOf(f), be = betaOf(f);
                // Adds xi conj(xj). With cij = 0, xi = 1, xj = i and beta = 0.5 this gives re = 0
                // and im = -0.5. Both parts are computed before either triangle is stored, and the
                // lower one is never read, so out may be cxx.
                const float re = al * cij[f].re + (xi[f].re * xj[f].re + xi[f].im * xj[f].im) * be;
                const float im = al * cij[f].im + (xi[f].im * xj[f].re - xi[f].re * xj[f].im) * be;
                oij[f] = Complex{re, im};
                oji[f] = Complex{re, -im};
            }
        }
    }
}

}  // namespace

void updateCovariance(float alpha, const ComplexTensor3* cxx, float beta, const ComplexMatrix* x,
                      ComplexTensor3* out)
{
    cxx->checkSameSize(out);
    const int numrows = x->numRows();
    const int depth = x->numColumns();
    VEXAL_ASSERT(cxx->numRows() == numrows && cxx->numColumns() == numrows && cxx->depth() == depth);
    // Wraps the two constants as functions of the bin, so the scalar and the per-bin variant share
    // one kernel and cannot drift apart.
    covarianceUpdate([alpha](int) { return alpha; }, cxx, [beta](int) { return beta; }, x, out);
}

void updateCovariance(const Vector* alpha, const ComplexTensor3* cxx, const Vector* beta,
                      const ComplexMatrix* x, ComplexTensor3* out)
{
    cxx->checkSameSize(out);
    const int numchs = cxx->numRows();
    const int numbins = cxx->depth();
    VEXAL_ASSERT(cxx->numRows() == numchs && cxx->numColumns() == numchs);
    VEXAL_ASSERT(x->numRows() == numchs && x->numColumns() == numbins);
    VEXAL_ASSERT(alpha->size() == numbins);
    VEXAL_ASSERT(beta->size() == numbins);
    const float* pal = alpha->data();
    const float* pbe = beta->data();
    // The same kernel with a table lookup per bin. A bin with alpha 1 and beta 0 keeps its
    // covariance, apart from the mirrored lower triangle and the cleared imaginary diagonal.
    covarianceUpdate([pal](int f) { return pal[f]; }, cxx, [pbe](int f) { return pbe[f]; }, x, out);
}

void updateCrossCovariance(const Vector* alpha, const ComplexTensor3* in, const Vector* beta,
                           const ComplexMatrix* x, const ComplexMatrix* y, ComplexTensor3* out)
{
    in->checkSameSize(out);
    const int mm = in->numRows(), nn = in->numColumns(), ff = in->depth();
    VEXAL_ASSERT(x->numRows() == mm && x->numColumns() == ff);
    VEXAL_ASSERT(y->numRows() == nn && y->numColumns() == ff);
    VEXAL_ASSERT(alpha->size() == ff);
    VEXAL_ASSERT(beta->size() == ff);
    const float* pal = alpha->data();
    const float* pbe = beta->data();
    // Computes each entry as the decayed old value plus x_i conj(y_j). The matrix may be
    // rectangular and has no symmetry to exploit, so all mm by nn entries are worked out. Running
    // in place on in is possible.
    for (int i = 0; i < mm; ++i) {
        const Complex* xi = x->data()[i];
        for (int j = 0; j < nn; ++j) {
            const Complex* yj = y->data()[j];
            const Complex* pin = in->data()[i][j];
            Complex* po = out->data()[i][j];
            for (int f = 0; f < ff; ++f) {
                const float re = pal[f] * pin[f].re + (xi[f].re * yj[f].re + xi[f].im * yj[f].im) * pbe[f];
                const float im = pal[f] * pin[f].im + (xi[f].im * yj[f].re - xi[f].re * yj[f].im) * pbe[f];
                po[f] = Complex{re, im};
            }
        }
    }
}

void addToDiagonal(ComplexTensor3* t, float x)
{
    // Takes the smaller dimension so that a rectangular tensor stays within bounds. Only real
    // parts grow, which keeps a Hermitian matrix Hermitian.
    const int n = std::min(t->numRows(), t->numColumns()), nf = t->depth();
    for (int i = 0; i < n; ++i) {
        Complex* p = t->data()[i][i];
        for (int f = 0; f < nf; ++f)
            p[f].re = p[f].re + x;
    }
}

// Multiplies a bin's whole matrix by factor once if its trace exceeds the threshold. The trace is
// not brought down to the threshold: with threshold 10 and factor 0.5, a trace of 12 becomes 6,
// while a trace of exactly 10 stays.
void scaleAboveTrace(ComplexTensor3* t, float threshold, float factor)
{
    const int n = std::min(t->numRows(), t->numColumns()), nf = t->depth();
    auto d = t->data();
    for (int f = 0; f < nf; ++f) {
        float tr = 0.0f;
        for (int i = 0; i < n; ++i)
            tr = tr + d[i][i][f].re;
        // The negated test leaves a bin alone when the trace equals the threshold or is NaN.
        if (!(threshold < tr))
            continue;
        for (int j = 0; j < n; ++j) {
            d[j][j][f].re = d[j][j][f].re * factor;
            for (int l = j + 1; l < n; ++l) {
                d[j][l][f] = scaled(d[j][l][f], factor);
                // The lower element is rebuilt from the scaled upper one instead of being scaled
                // itself, so the two halves end up as exact conjugates.
                d[l][j][f] = conjOf(d[j][l][f]);
            }
        }
    }
}

// Keeps the phase of each off-diagonal element and flattens its magnitude by dividing by |z| + x.
// Only the upper triangle of in is read; the lower half of out is its conjugate and the diagonal
// is set to 1 whatever in holds there.
void phaseTransform(float x, const ComplexTensor3* in, ComplexTensor3* out)
{
    in->checkSameSize(out);
    VEXAL_ASSERT(in->numRows() == in->numColumns());
    const int n = in->numRows(), nf = in->depth();
    for (int j = 0; j < n; ++j) {
        Complex* ojj = out->data()[j][j];
        for (int f = 0; f < nf; ++f)
            ojj[f] = Complex{1.0f, 0.0f};
        for (int k = j + 1; k < n; ++k) {
            const Complex* pin = in->data()[j][k];
            Complex* ojk = out->data()[j][k];
            Complex* okj = out->data()[k][j];
            for (int f = 0; f < nf; ++f) {
                // A positive x avoids 0 / 0 for an empty bin, which then gives 0, and it pulls
                // weak bins towards zero: 3 + 4i with x = 5 becomes 0.3 + 0.4i, while a tiny x
                // gives nearly 0.6 + 0.8i.
                const float g = std::sqrt(abs2Of(pin[f])) + x;
                const float re = pin[f].re / g;
                const float im = pin[f].im / g;
                ojk[f] = Complex{re, im};
                okj[f] = Complex{re, -im};
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Hermitian factorisation, inverses, rank-one updates

namespace {

// The factor of ta + x I for the bins f0 .. f0 + nb - 1 (nb <= kChunk).
void ldlChunk(float x, const ComplexTensor3* ta, ComplexTensor3* tr, int f0, int nb)
{
    // Factors the matrix as R^H D R, with R unit upper triangular. The real pivots D go on the
    // diagonal of tr in place of R's ones, and the rest of R goes above it. Row j needs the
    // finished rows above, so j has to ascend. Only the upper triangle of ta is read, and each
    // entry is read before its place is written, so tr may be ta.
    const int n = ta->numRows();
    auto a = ta->data();
    auto r = tr->data();
    float sr[kChunk], si[kChunk];
    for (int j = 0; j < n; ++j) {
        for (int b = 0; b < nb; ++b)
            sr[b] = 0.0f;
        for (int l = 0; l < j; ++l) {
            const Complex* rlj = r[l][j] + f0;
            const Complex* rll = r[l][l] + f0;
            for (int b = 0; b < nb; ++b)
                sr[b] = sr[b] + abs2Of(rlj[b]) * rll[b].re;
        }
        const Complex* ajj = a[j][j] + f0;
        Complex* rjj = r[j][j] + f0;
        for (int b = 0; b < nb; ++b) {
            // The pivot is the loaded diagonal minus what the earlier rows explain. For {{4, 2},
            // {2, 5}} with x = 0 the first pivot is 4, the factor above the diagonal 2 / 4 = 0.5,
            // and the second pivot 5 - 0.25 * 4 = 4. There is no pivoting, so x has to be large
            // enough to keep pivots away from zero.
            const float dj = (ajj[b].re - sr[b]) + x;
            rjj[b] = Complex{dj, 0.0f};
        }
        for (int k = j + 1; k < n; ++k) {
            for (int b = 0; b < nb; ++b)
                sr[b] = si[b] = 0.0f;
            for (int l = 0; l < j; ++l) {
                const Complex* rlj = r[l][j] + f0;
                const Complex* rlk = r[l][k] + f0;
                const Complex* rll = r[l][l] + f0;
                for (int b = 0; b < nb; ++b) {
                    // Term l of the sum is conj(r_lj) r_lk d_l, the share of element (j, k)
                    // already covered by row l of the factor.
                    const Complex c = conjMul(rlj[b], rlk[b]);
                    sr[b] = sr[b] + c.re * rll[b].re;
                    si[b] = si[b] + c.im * rll[b].re;
                }
            }
            const Complex* ajk = a[j][k] + f0;
            Complex* rjk = r[j][k] + f0;
            Complex* rkj = r[k][j] + f0;
            for (int b = 0; b < nb; ++b) {
                const float dj = rjj[b].re;
                const float re = (ajk[b].re - sr[b]) / dj;
                const float im = (ajk[b].im - si[b]) / dj;
                rjk[b] = Complex{re, im};
                // Zeroes the lower triangle so that tr holds a true upper triangular matrix and no
                // leftovers from earlier use.
                rkj[b] = Complex{0.0f, 0.0f};
            }
        }
    }
}

void checkLdlArguments(const ComplexTensor3* ta, const ComplexTensor3* tr, int fioffset, int filen)
{
    ta->checkSameSize(tr);
    VEXAL_ASSERT(ta->numRows() == ta->numColumns());
    // The range must start inside the tensor even when filen is 0, and its end may equal the
    // depth.
    VEXAL_ASSERT(fioffset >= 0 && fioffset < ta->depth());
    VEXAL_ASSERT(filen >= 0 && fioffset + filen <= ta->depth());
}

}  // namespace

void ldl(float x, const ComplexTensor3* ta, ComplexTensor3* tr, int fioffset, int filen)
{
    checkLdlArguments(ta, tr, fioffset, filen);
    // Only bins fioffset to fioffset + filen - 1 of tr are written. Chunks count from fioffset, so
    // 40 bins from bin 5 are done as 5 to 36 and 37 to 44.
    for (int f0 = fioffset; f0 < fioffset + filen; f0 += kChunk)
        ldlChunk(x, ta, tr, f0, std::min(kChunk, fioffset + filen - f0));
}

void invertHermitian(float x, const ComplexTensor3* ta, ComplexTensor3* tr, ComplexTensor3* out,
                     int fioffset, int filen)
{
    checkLdlArguments(ta, tr, fioffset, filen);
    const int n = ta->numRows();
    auto r = tr->data();
    auto o = out->data();
    for (int f0 = fioffset; f0 < fioffset + filen; f0 += kChunk) {
        const int nb = std::min(kChunk, fioffset + filen - f0);
        ldlChunk(x, ta, tr, f0, nb);
        // Runs from the last column back, because column j needs the elements o[k][j] with k > j,
        // which are the mirrored results of the columns already done.
        for (int j = n - 1; j >= 0; --j) {
            const Complex* rjj = r[j][j] + f0;
            Complex* ojj = o[j][j] + f0;
            // The right-hand side of R X = D^-1 R^-H is lower triangular with 1 / d_j on the
            // diagonal, so the diagonal starts at 1 / d_j and the elements above it start at zero.
            // R^-H is never needed.
            for (int b = 0; b < nb; ++b)
                ojj[b] = Complex{1.0f / rjj[b].re, 0.0f};
            for (int k = j + 1; k < n; ++k) {
                const Complex* rjk = r[j][k] + f0;
                const Complex* okj = o[k][j] + f0;
                for (int b = 0; b < nb; ++b)
                    ojj[b].re = ojj[b].re - (rjk[b].re * okj[b].re - rjk[b].im * okj[b].im);
            }
            // Climbs from the row above the diagonal, since row i uses all the rows beneath it.
            // For pivots 4 and 4 with factor 0.5 this gives o11 = 0.25, o01 = -0.5 * 0.25 = -0.125
            // and o00 = 0.25 + 0.5 * 0.125 = 0.3125, the inverse of {{4, 2}, {2, 5}}.
            for (int i = j - 1; i >= 0; --i) {
                Complex* oij = o[i][j] + f0;
                for (int b = 0; b < nb; ++b)
                    oij[b] = Complex{0.0f, 0.0f};
                for (int k = i + 1; k < n; ++k) {
                    const Complex* rik = r[i][k] + f0;
                    const Complex* okj = o[k][j] + f0;
                    for (int b = 0; b < nb; ++b) {
                        const Complex p = mul(rik[b], okj[b]);
                        oij[b].re = oij[b].re - p.re;
                        oij[b].im = oij[b].im - p.im;
                    }
                }
                Complex* oji = o[j][i] + f0;
                // Mirrors the element at once, because later columns read it from the lower
                // triangle.
                for (int b = 0; b < nb; ++b)
                    oji[b] = conjOf(oij[b]);
            }
        }
    }
}

// Closed form for the leading 2x2 block with x added to both diagonal entries. It reads the real
// diagonal and the upper element only, and copies them before writing, so out may be in.
void invertHermitian2x2(float x, const ComplexTensor3* in, ComplexTensor3* out)
{
    const ComplexTensor3* tensor = in;
    in->checkSameSize(out);
    VEXAL_ASSERT(tensor->numRows() >= 2 && tensor->numColumns() >= 2);
    const int nf = in->depth();
    auto t = in->data();
    auto o = out->data();
    for (int f = 0; f < nf; ++f) {
        const float a = t[0][0][f].re + x;
        const float d = t[1][1][f].re + x;
        const Complex c = t[0][1][f];
        // The determinant of a Hermitian matrix is real, so one real reciprocal is enough. For a =
        // 4, d = 5 and c = 2 it is 1 / 16, giving 0.3125, -0.125 and 0.25. The determinant must
        // not be zero, which the loading x has to ensure.
        const float e = 1.0f / (a * d - (c.re * c.re + c.im * c.im));
        o[0][0][f] = Complex{d * e, 0.0f};
        o[0][1][f] = Complex{-c.re * e, -c.im * e};
        o[1][0][f] = Complex{-c.re * e, c.im * e};
        o[1][1][f] = Complex{a * e, 0.0f};
    }
}

// Inverts a general complex 2x2 block through its adjugate, with no symmetry assumed. All four
// elements are copied first, so tinv may be the input.
void invert2x2(const ComplexTensor3* tensor, ComplexTensor3* tinv)
{
    tensor->checkSameSize(tinv);
    VEXAL_ASSERT(tensor->numRows() >= 2 && tensor->numColumns() >= 2);
    VEXAL_ASSERT(tinv->numRows() >= 2 && tinv->numColumns() >= 2);
    const int nf = tensor->depth();
    auto t = tensor->data();
    auto o = tinv->data();
    for (int f = 0; f < nf; ++f) {
        const Complex t00 = t[0][0][f], t01 = t[0][1][f], t10 = t[1][0][f], t11 = t[1][1][f];
        const Complex p = mul(t00, t11);
        const Complex q = mul(t01, t10);
        const Complex det{p.re - q.re, p.im - q.im};
        float e = det.re * det.re + det.im * det.im;
        // Below this limit, a determinant magnitude under 0.001, the divisor becomes 1 and the
        // adjugate is multiplied by conj(det) instead of divided by det. The result is then small
        // rather than huge and is not an inverse: det = 2 gives s = 0.5, but det = 0.0001 gives s
        // = 0.0001.
        if (static_cast<double>(e) < 1e-6)
            e = 1.0f;
        const Complex s{det.re / e, -det.im / e};
        o[0][0][f] = mul(s, t11);
        o[0][1][f] = neg(mul(s, t01));
        o[1][0][f] = neg(mul(s, t10));
        o[1][1][f] = mul(s, t00);
    }
}

// Updates the inverse of a covariance directly for the new matrix alpha C + beta x x^H, using the
// Sherman-Morrison identity, so nothing has to be inverted again. The cost per bin grows with the
// square of the channel count. Alpha must not be zero, and ic0 must be Hermitian with both
// triangles filled, since the product P x reads all of it.
void updateInverseCovariance(float alpha, const ComplexTensor3* ic0, float beta,
                             const ComplexMatrix* x, ComplexTensor3* ic1)
{
    ic0->checkSameSize(ic1);
    const int numrows = x->numRows();
    const int depth = x->numColumns();
    VEXAL_ASSERT(ic0->numRows() == numrows && ic0->numColumns() == numrows && ic0->depth() == depth);
    const int n = numrows;
    auto P = ic0->data();
    auto o = ic1->data();
    WorkSpace work(n);
    const int chunk = work.chunk();
    const float ia = 1.0f / alpha;
    float r[kChunk], g[kChunk];
    for (int f0 = 0; f0 < depth; f0 += chunk) {
        const int nb = std::min(chunk, depth - f0);
        // p = P x over the whole matrix, then r = Re(x^H p); P is read in full before ic1 is written.
        for (int j = 0; j < n; ++j) {
            Complex* pj = work.row(j);
            for (int b = 0; b < nb; ++b)
                pj[b] = Complex{0.0f, 0.0f};
            for (int k = 0; k < n; ++k) {
                const Complex* pjk = P[j][k] + f0;
                const Complex* xk = x->data()[k] + f0;
                for (int b = 0; b < nb; ++b) {
                    const Complex t = mul(pjk[b], xk[b]);
                    pj[b].re = pj[b].re + t.re;
                    pj[b].im = pj[b].im + t.im;
                }
            }
        }
        for (int b = 0; b < nb; ++b)
            r[b] = 0.0f;
        // The form x^H P x is real for a Hermitian P, so the imaginary part is not computed.
        for (int j = 0; j < n; ++j) {
            const Complex* pj = work.row(j);
            const Complex* xj = x->data()[j] + f0;
            for (int b = 0; b < nb; ++b)
                r[b] = r[b] + (xj[b].re * pj[b].re + xj[b].im * pj[b].im);
        }
        // Gain of the correction. With one channel, P = 1, x = 1, alpha = 0.5 and beta = 1, r is
        // 1, g is 1 / 1.5 and the new value is (1 - 0.6667) * 2 = 0.6667, which is 1 / (0.5 + 1)
        // as it should be.
        for (int b = 0; b < nb; ++b)
            g[b] = beta / (beta * r[b] + alpha);
        for (int m = 0; m < n; ++m) {
            const Complex* pm = work.row(m);
            const Complex* Pmm = P[m][m] + f0;
            Complex* omm = o[m][m] + f0;
            for (int b = 0; b < nb; ++b)
                omm[b] = Complex{(Pmm[b].re - (pm[b].re * pm[b].re + pm[b].im * pm[b].im) * g[b]) * ia, 0.0f};
            // Each upper element is read just before it is stored, and the lower half is written
            // but no longer read in this chunk, so ic1 may be ic0.
            for (int nn = m + 1; nn < n; ++nn) {
                const Complex* pn = work.row(nn);
                const Complex* Pmn = P[m][nn] + f0;
                Complex* omn = o[m][nn] + f0;
                Complex* onm = o[nn][m] + f0;
                for (int b = 0; b < nb; ++b) {
                    const float re = (Pmn[b].re - (pm[b].re * pn[b].re + pm[b].im * pn[b].im) * g[b]) * ia;
                    const float im = (Pmn[b].im - (pm[b].im * pn[b].re - pm[b].re * pn[b].im) * g[b]) * ia;
                    omn[b] = Complex{re, im};
                    onm[b] = Complex{re, -im};
                }
            }
        }
    }
}

// Per-bin alpha and beta for the same rank-one update. The gain here includes the division by
// alpha, so the two variants round differently even when their coefficients agree.
void updateInverseCovariance(const Vector* alpha, const ComplexTensor3* ic0, const Vector* beta,
                             const ComplexMatrix* x, ComplexTensor3* ic1)
{
    ic0->checkSameSize(ic1);
    VEXAL_ASSERT(ic0->numRows() == ic0->numColumns());
    VEXAL_ASSERT(x->numRows() == ic0->numColumns() && x->numColumns() == ic0->depth());
    VEXAL_ASSERT(alpha->size() == ic0->depth());
    VEXAL_ASSERT(beta->size() == ic0->depth());
    const int n = ic0->numRows(), depth = ic0->depth();
    auto P = ic0->data();
    auto o = ic1->data();
    const float* pal = alpha->data();
    const float* pbe = beta->data();
    WorkSpace work(n);
    const int chunk = work.chunk();
    float r[kChunk], g[kChunk];
    for (int f0 = 0; f0 < depth; f0 += chunk) {
        const int nb = std::min(chunk, depth - f0);
        for (int b = 0; b < nb; ++b)
            r[b] = 0.0f;
        for (int j = 0; j < n; ++j) {
            Complex* pj = work.row(j);
            const Complex* xj = x->data()[j] + f0;
            for (int b = 0; b < nb; ++b)
                pj[b] = Complex{0.0f, 0.0f};
            for (int k = 0; k < n; ++k) {
                const Complex* pjk = P[j][k] + f0;
                const Complex* xk = x->data()[k] + f0;
                for (int b = 0; b < nb; ++b) {
                    const Complex t = mul(pjk[b], xk[b]);
                    pj[b].re = pj[b].re + t.re;
                    pj[b].im = pj[b].im + t.im;
                    // Builds x^H P x during the product from the diagonal and upper terms only.
                    // Each off-diagonal pair is a number plus its conjugate, so the upper term
                    // counts twice and the terms with k < j are left out.
                    if (k == j)
                        r[b] = r[b] + (xj[b].re * t.re + xj[b].im * t.im);
                    else if (k > j)
                        r[b] = r[b] + 2.0f * (xj[b].re * t.re + xj[b].im * t.im);
                }
            }
        }
        for (int b = 0; b < nb; ++b) {
            // The coefficients are indexed by the absolute bin f0 + b, while r and g are local to
            // the chunk; mixing up the two would go wrong from the second chunk on.
            const float a = pal[f0 + b], be = pbe[f0 + b];
            // With alpha = 0.5, beta = 1 and r = 1, g is 1 / (0.25 + 0.5) = 1.3333. P = 1 and p =
            // 1 then give 1 / 0.5 - 1.3333 = 0.6667, the same as the scalar form.
            g[b] = be / (a * a + a * be * r[b]);
        }
        for (int m = 0; m < n; ++m) {
            const Complex* pm = work.row(m);
            const Complex* Pmm = P[m][m] + f0;
            Complex* omm = o[m][m] + f0;
            for (int b = 0; b < nb; ++b)
                omm[b] = Complex{Pmm[b].re / pal[f0 + b] - abs2Of(pm[b]) * g[b], 0.0f};
            for (int nn = m + 1; nn < n; ++nn) {
                const Complex* pn = work.row(nn);
                const Complex* Pmn = P[m][nn] + f0;
                Complex* omn = o[m][nn] + f0;
                Complex* onm = o[nn][m] + f0;
                for (int b = 0; b < nb; ++b) {
                    const float a = pal[f0 + b];
                    const float re = Pmn[b].re / a - (pm[b].re * pn[b].re + pm[b].im * pn[b].im) * g[b];
                    const float im = Pmn[b].im / a - (pm[b].im * pn[b].re - pm[b].re * pn[b].im) * g[b];
                    omn[b] = Complex{re, im};
                    onm[b] = Complex{re, -im};
                }
            }
        }
    }
}

// Adjusts an inverse after one row of the inverted matrix has changed. If ma0 is the inverse of W,
// ma1 is the inverse of W + e_j dw^H, so dw is the conjugate transpose of the change in row j.
// Here too the Sherman-Morrison identity replaces a new inversion.
void updateMixingMatrix(const ComplexTensor3* ma0, int j, const ComplexMatrix* dw,
                        ComplexTensor3* ma1)
{
    ma0->checkSameSize(ma1);
    VEXAL_ASSERT(dw->numRows() == ma0->numRows() && dw->numColumns() == ma0->depth());
    VEXAL_ASSERT(j >= 0 && j < ma0->numColumns());
    const int rows = ma0->numRows(), cols = ma0->numColumns(), depth = ma0->depth();
    auto a = ma0->data();
    auto o = ma1->data();
    // One work row per column of the matrix, holding v = dw^H A. It is completed for the chunk
    // before any output is written, since every output element uses it.
    WorkSpace work(cols);
    const int chunk = work.chunk();
    Complex s[kChunk];
    for (int f0 = 0; f0 < depth; f0 += chunk) {
        const int nb = std::min(chunk, depth - f0);
        for (int c = 0; c < cols; ++c) {
            Complex* vc = work.row(c);
            for (int b = 0; b < nb; ++b)
                vc[b] = Complex{0.0f, 0.0f};
            for (int r = 0; r < rows; ++r) {
                const Complex* pd = dw->data()[r] + f0;
                const Complex* pa = a[r][c] + f0;
                for (int b = 0; b < nb; ++b) {
                    const Complex t = conjMul(pd[b], pa[b]);
                    vc[b].re = vc[b].re + t.re;
                    vc[b].im = vc[b].im + t.im;
                }
            }
        }
        const Complex* vj = work.row(j);
        for (int b = 0; b < nb; ++b) {
            // Takes the complex reciprocal of 1 + v_j as conjugate over squared magnitude. The sum
            // must not vanish, which would mean that the changed matrix is singular.
            const float re = 1.0f + vj[b].re;
            const float q = re * re + vj[b].im * vj[b].im;
            s[b] = Complex{re / q, -vj[b].im / q};
        }
        for (int r = 0; r < rows; ++r) {
            // Column j of the old matrix is used for all columns c of the row, so ma1 has to be
            // separate from ma0; in place, the step c = j would alter it for the columns after it.
            const Complex* arj = a[r][j] + f0;
            for (int c = 0; c < cols; ++c) {
                const Complex* vc = work.row(c);
                const Complex* arc = a[r][c] + f0;
                Complex* orc = o[r][c] + f0;
                for (int b = 0; b < nb; ++b) {
                    // One-by-one example: W = 2 has the inverse 0.5, and dw = 2 gives v = 1 and s
                    // = 0.5. The new value is 0.5 - 0.5 * 0.5 * 1 = 0.25, the inverse of 4.
                    const Complex t = mul(mul(s[b], arj[b]), vc[b]);
                    orc[b] = Complex{arc[b].re - t.re, arc[b].im - t.im};
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Two-channel generalised eigenproblems

void generalizedEigen2x2(const ComplexTensor3* c1, const ComplexTensor3* c0, const Vector* dl1,
                         const Vector* dl0, Matrix* eigenvalue, ComplexTensor3* demix)
{
    VEXAL_ASSERT(c1->numRows() == 2 && c1->numColumns() == 2);
    VEXAL_ASSERT(c0->numRows() == 2 && c0->numColumns() == 2);
    VEXAL_ASSERT(demix->numRows() == 2 && demix->numColumns() == 2);
    VEXAL_ASSERT(c1->depth() == dl1->size() && c0->depth() == dl0->size());
    VEXAL_ASSERT(eigenvalue->numRows() == 2 && eigenvalue->numColumns() == demix->depth());
    VEXAL_ASSERT(c1->depth() == c0->depth());
    VEXAL_ASSERT(c1->depth() == demix->depth());
    const int nf = demix->depth();
    auto m1 = c1->data();
    auto m0 = c0->data();
    auto w = demix->data();
    const float* pd1 = dl1->data();
    const float* pd0 = dl0->data();
    float* ev0 = eigenvalue->data()[0];
    float* ev1 = eigenvalue->data()[1];
    for (int f = 0; f < nf; ++f) {
        // Inverts the loaded C0 by hand. It is Hermitian, so n01 alone describes both off-diagonal
        // elements and the lower one appears below as conj(n01).
        const float a = m0[0][0][f].re + pd0[f];
        const float b = m0[1][1][f].re + pd0[f];
        const Complex c = m0[0][1][f];
        const float det0 = a * b - (c.re * c.re + c.im * c.im);
        const float n00 = b / det0;
        const float n11 = a / det0;
        const Complex n01{c.re / (-det0), c.im / (-det0)};
        Complex m00 = m1[0][0][f];
        m00.re = m00.re + pd1[f];
        Complex m11 = m1[1][1][f];
        m11.re = m11.re + pd1[f];
        const Complex m01 = m1[0][1][f];

        // K is a product of two Hermitian matrices and in general not Hermitian itself, so all
        // four elements are needed.
        const Complex k00 = sumOf(scaled(m00, n00), mul(n01, conjOf(m01)));
        const Complex k01 = sumOf(scaled(m01, n00), mul(n01, m11));
        const Complex k10 = sumOf(mul(conjOf(n01), m00), scaled(conjOf(m01), n11));
        const Complex k11 = sumOf(mul(conjOf(n01), m01), scaled(m11, n11));

        const float t = k00.re + k11.re;
        // Only the real part of the determinant is kept, because the eigenvalues of such a pair
        // are real when C0 is positive definite.
        const float dt = (k00.re * k11.re - k00.im * k11.im) - (k01.re * k10.re - k01.im * k10.im);
        const float r = std::sqrt(t * t - 4.0f * dt);
        // The root r is not negative, so l0 is at least l1. This fixes the order of the sources:
        // output 0 is the direction where C1 is strongest relative to C0.
        const float l0 = (t + r) / 2.0f;
        const float l1 = (t - r) / 2.0f;

        // The eigenvector for l0 is (P, -k10), from the second row of K - l0 I, and the one for l1
        // is (-k01, Q), from the first row. T is the determinant of the matrix with these two as
        // columns.
        const Complex P{k11.re - l0, k11.im};
        const Complex Q{k00.re - l1, k00.im};
        const Complex pq = mul(P, Q);
        const Complex kk = mul(k01, k10);
        const Complex T{pq.re - kk.re, pq.im - kk.im};
        const float g = T.re * T.re + T.im * T.im;
        // Scales each eigenvector by the real part of the matching diagonal element of the inverse
        // eigenvector matrix, Q / T and P / T. This removes the arbitrary length of an eigenvector
        // and ties output 0 to channel 0 and output 1 to channel 1.
        const float a0 = (T.re / g) * Q.re + (T.im / g) * Q.im;
        const float a1 = (T.re / g) * P.re + (T.im / g) * P.im;

        ev0[f] = l0;
        ev1[f] = l1;
        // With C0 the identity, C1 = diag(3, 1) and no loading, l0 = 3 and l1 = 1, so P = -2, Q =
        // 2 and T = -4. Then a0 = -0.5 and a1 = 0.5, and demix becomes the identity, as expected
        // for channels that are already separate.
        w[0][0][f] = scaled(conjOf(P), a0);
        w[0][1][f] = scaled(conjOf(k10), -a0);
        w[1][0][f] = scaled(conjOf(k01), -a1);
        w[1][1][f] = scaled(conjOf(Q), a1);
    }
}

// Solves the same kind of problem as a quadratic in the eigenvalue, without inverting a
// covariance, and with one loading for both matrices. The type selects the output: 2 gives
// eigenvalues only, 3 the raw rows, 1 rows scaled by the stronger channel, and other values rows
// scaled by the matching channel.
void generalizedEigen2x2(float loading, int type, const ComplexTensor3* c1,
                         const ComplexTensor3* c2, Matrix* lambda, ComplexTensor3* out)
{
    c1->checkSameSize(c2);
    c1->checkSameSize(out);
    const int depth = out->depth();
    VEXAL_ASSERT(c1->numRows() == 2 && c1->numColumns() == 2);
    VEXAL_ASSERT(lambda->numRows() == 2 && lambda->numColumns() == depth);
    auto m1 = c1->data();
    auto m2 = c2->data();
    auto o = out->data();
    float* lam0 = lambda->data()[0];
    float* lam1 = lambda->data()[1];
    for (int f = 0; f < depth; ++f) {
        const float e = m1[0][0][f].re + loading;
        const float d = m1[1][1][f].re + loading;
        const Complex w1 = m1[0][1][f];
        const float c = m2[0][0][f].re + loading;
        const float h = m2[1][1][f].re + loading;
        const Complex w2 = m2[0][1][f];

        // Coefficients of det(C1 - l C2) = qa l^2 + qb l + qc. The first is the determinant of the
        // loaded C2 and has to be positive for l0 to be the larger root.
        const float qa = c * h - (w2.re * w2.re + w2.im * w2.im);
        const float qb = (w2.re * w1.re + w2.im * w1.im) * 2.0f - e * h - c * d;
        const float qc = e * d - (w1.re * w1.re + w1.im * w1.im);
        const float r = std::sqrt(qb * qb - qa * 4.0f * qc);
        const float l0 = (-qb + r) / (qa * 2.0f);
        const float l1 = (-qb - r) / (qa * 2.0f);
        lam0[f] = l0;
        lam1[f] = l1;
        // Leaves out untouched for this type, though the size check at the top still requires a
        // matching tensor.
        if (type == 2)
            continue;

        // Each row solves one equation of (C1 - l C2) v = 0 and is stored already conjugated,
        // which is why w01 and w10 take opposite signs in their imaginary parts.
        const float w00 = d - l0 * h;
        const Complex w01{l0 * w2.re - w1.re, l0 * w2.im - w1.im};
        const Complex w10{l1 * w2.re - w1.re, w1.im - l1 * w2.im};
        const float w11 = e - l1 * c;
        // Rows of this type have arbitrary length and no reference channel, so they suit a caller
        // that does its own scaling.
        if (type == 3) {
            o[0][0][f] = Complex{w00, 0.0f};
            o[0][1][f] = w01;
            o[1][0][f] = w10;
            o[1][1][f] = Complex{w11, 0.0f};
            continue;
        }
        const Complex det{w00 * w11 - (w01.re * w10.re - w01.im * w10.im),
                          -(w01.re * w10.im + w01.im * w10.re)};
        const float q = det.re * det.re + det.im * det.im;
        const Complex s{det.re / q, -det.im / q};
        // These four are the inverse of the demixing rows, that is, the gain with which each
        // source reaches each channel: the first index is the channel, the second the source.
        const Complex a00 = scaled(s, w11);
        const Complex a11 = scaled(s, w00);
        const Complex a01 = neg(mul(s, w01));
        const Complex a10 = neg(mul(s, w10));
        Complex s0 = a00, s1 = a11;
        if (type == 1) {
            // Picks, within a source's own column, the channel where that source is stronger. On a
            // tie the diagonal element stays, and the output is then scaled as it is heard at the
            // chosen channel.
            if (abs2Of(a00) < abs2Of(a10))
                s0 = a10;
            if (abs2Of(a11) < abs2Of(a01))
                s1 = a01;
        }
        // For C1 = diag(3, 1), C2 the identity and no loading, qa, qb and qc are 1, -4 and 3, so
        // l0 = 3 and l1 = 1. The rows start as -2 and 2 on the diagonal, the scales are -0.5 and
        // 0.5, and the result is the identity.
        o[0][0][f] = scaled(s0, w00);
        o[0][1][f] = mul(s0, w01);
        o[1][0][f] = mul(s1, w10);
        o[1][1][f] = scaled(s1, w11);
    }
}

}  // namespace BLAS
}  // namespace vexal
