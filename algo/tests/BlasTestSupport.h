/*
 * Builds reproducible inputs for kernel tests and judges the outputs. A test seeds one generator,
 * fills containers from it, runs a kernel, and then compares the result bit for bit with another
 * run or within a scaled tolerance against a double-precision reference. The generator is passed
 * by reference through the fill helpers, so the order of calls decides which values a container
 * gets. The val overloads lift single-precision elements to double, and Dense carries them through
 * the small matrix routines that serve as references for single tensor bins.
 */
#pragma once

// Helpers shared by the kernel tests: seeded random containers, element
// access in double precision, bitwise comparison and small double-precision
// matrix algebra for the references.

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace blastest {

using vexal::Complex;
using vexal::ComplexMatrix;
using vexal::ComplexTensor3;
using vexal::ComplexVector;
using vexal::Matrix;
using vexal::Vector;
using cd = std::complex<double>;
using Rng = std::mt19937;

// Single-precision tolerance relative to the magnitude of the summed terms.
constexpr double kRel = 1e-5;

// Draws from [lo, hi). The distribution is built anew for each draw, so the sequence depends on
// the generator's state and the order of calls.
inline float uniform(Rng& g, float lo = -1.0f, float hi = 1.0f)
{
    return std::uniform_real_distribution<float>(lo, hi)(g);
}

inline std::unique_ptr<Vector> randomVector(int n, Rng& g, float lo = -1.0f, float hi = 1.0f)
{
    auto v = std::make_unique<Vector>(n);
    for (int i = 0; i < n; ++i)
        v->data()[i] = uniform(g, lo, hi);
    return v;
}

inline std::unique_ptr<Matrix> randomMatrix(int r, int c, Rng& g, float lo = -1.0f, float hi = 1.0f)
{
    auto m = std::make_unique<Matrix>(r, c);
    // Draws row by row; swapping the loops would give other values for the same seed.
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j)
            m->data()[i][j] = uniform(g, lo, hi);
    return m;
}

inline std::unique_ptr<ComplexVector> randomComplexVector(int n, Rng& g)
{
    auto v = std::make_unique<ComplexVector>(n);
    // The braces fix the evaluation order: the real part is drawn before the imaginary part.
    for (int i = 0; i < n; ++i)
        v->data()[i] = Complex{uniform(g), uniform(g)};
    return v;
}

inline std::unique_ptr<ComplexMatrix> randomComplexMatrix(int r, int c, Rng& g)
{
    auto m = std::make_unique<ComplexMatrix>(r, c);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j)
            m->data()[i][j] = Complex{uniform(g), uniform(g)};
    return m;
}

inline std::unique_ptr<ComplexTensor3> randomTensor(int r, int c, int d, Rng& g)
{
    auto t = std::make_unique<ComplexTensor3>(r, c, d);
    // The depth index runs fastest, so one fiber takes consecutive draws.
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j)
            for (int k = 0; k < d; ++k)
                t->data()[i][j][k] = Complex{uniform(g), uniform(g)};
    return t;
}

// Same-shape copies, for running a kernel with its output on an input.
inline std::unique_ptr<Vector> clone(const Vector* v)
{
    // Copies size() elements and none of the padding behind them; the caller owns the result.
    auto c = std::make_unique<Vector>(v->size());
    std::memcpy(c->data(), v->data(), sizeof(float) * v->size());
    return c;
}

inline std::unique_ptr<Matrix> clone(const Matrix* m)
{
    auto c = std::make_unique<Matrix>(m->numRows(), m->numColumns());
    // Goes row by row because row pointers can lie further apart than the column count: three
    // columns take four floats.
    for (int i = 0; i < m->numRows(); ++i)
        std::memcpy(c->data()[i], m->data()[i], sizeof(float) * m->numColumns());
    return c;
}

inline std::unique_ptr<ComplexVector> clone(const ComplexVector* v)
{
    auto c = std::make_unique<ComplexVector>(v->size());
    std::memcpy(c->data(), v->data(), sizeof(Complex) * v->size());
    return c;
}

inline std::unique_ptr<ComplexMatrix> clone(const ComplexMatrix* m)
{
    auto c = std::make_unique<ComplexMatrix>(m->numRows(), m->numColumns());
    // Pushes reorder the row pointers of a ComplexMatrix, so its rows need not be consecutive in
    // memory and one large memcpy would be wrong.
    for (int i = 0; i < m->numRows(); ++i)
        std::memcpy(c->data()[i], m->data()[i], sizeof(Complex) * m->numColumns());
    return c;
}

inline std::unique_ptr<ComplexTensor3> clone(const ComplexTensor3* t)
{
    auto c = std::make_unique<ComplexTensor3>(t->numRows(), t->numColumns(), t->depth());
    // Rotation moves fiber pointers too, so each fiber is copied through its own pointer.
    for (int i = 0; i < t->numRows(); ++i)
        for (int j = 0; j < t->numColumns(); ++j)
            std::memcpy(c->data()[i][j], t->data()[i][j], sizeof(Complex) * t->depth());
    return c;
}

inline cd val(Complex c) { return cd(c.re, c.im); }
inline double val(const Vector* v, int i) { return v->data()[i]; }
inline double val(const Matrix* m, int i, int j) { return m->data()[i][j]; }
inline cd val(const ComplexVector* v, int i) { return val(v->data()[i]); }
inline cd val(const ComplexMatrix* m, int i, int j) { return val(m->data()[i][j]); }
inline cd val(const ComplexTensor3* t, int i, int j, int k) { return val(t->data()[i][j][k]); }

// Bitwise equality of every element (NaNs compare by their bits).
inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline void expectSame(const Vector* a, const Vector* b)
{
    // ASSERT_TRUE returns from this helper at the first difference, while the calling test goes
    // on. The bounds come from a, so b must be at least as large.
    for (int i = 0; i < a->size(); ++i)
        ASSERT_TRUE(sameBits(a->data()[i], b->data()[i])) << "element " << i;
}

inline void expectSame(const Matrix* a, const Matrix* b)
{
    for (int i = 0; i < a->numRows(); ++i)
        for (int j = 0; j < a->numColumns(); ++j)
            ASSERT_TRUE(sameBits(a->data()[i][j], b->data()[i][j])) << i << "," << j;
}

inline void expectSame(const ComplexVector* a, const ComplexVector* b)
{
    // Both parts are compared by their bits, so 0.0 and -0.0 count as different.
    for (int i = 0; i < a->size(); ++i)
        ASSERT_TRUE(sameBits(a->data()[i].re, b->data()[i].re) &&
                    sameBits(a->data()[i].im, b->data()[i].im)) << "element " << i;
}

inline void expectSame(const ComplexMatrix* a, const ComplexMatrix* b)
{
    for (int i = 0; i < a->numRows(); ++i)
        for (int j = 0; j < a->numColumns(); ++j)
            ASSERT_TRUE(sameBits(a->data()[i][j].re, b->data()[i][j].re) &&
                        sameBits(a->data()[i][j].im, b->data()[i][j].im)) << i << "," << j;
}

inline void expectSame(const ComplexTensor3* a, const ComplexTensor3* b)
{
    for (int i = 0; i < a->numRows(); ++i)
        for (int j = 0; j < a->numColumns(); ++j)
            for (int k = 0; k < a->depth(); ++k)
                ASSERT_TRUE(sameBits(a->data()[i][j][k].re, b->data()[i][j][k].re) &&
                            sameBits(a->data()[i][j][k].im, b->data()[i][j][k].im))
                    << i << "," << j << "," << k;
}

// Runs a kernel with its output on a copy of one input and expects the
// result of the separate-output call, bit for bit.
template <typename C, typename Run>
void expectInPlaceSame(const C* expected, const C* input, Run run)
{
    // The copy keeps the caller's input intact and has its shape, so the kernel's output must have
    // that shape too. The callable has to pass the copy both as this input and as the output.
    auto io = clone(input);
    run(io.get());
    expectSame(expected, io.get());
}

// The bound is 1e-5 times scale but never below 1e-5, so references near zero keep a usable
// margin. With scale 16 a difference of up to 1.6e-4 passes. A NaN result fails, because
// comparisons with NaN are false.
inline void expectNear(double got, double ref, double scale, const char* what = "")
{
    EXPECT_LE(std::abs(got - ref), kRel * std::max(1.0, scale)) << what << " got " << got
                                                                << " want " << ref;
}

// The absolute value of the complex difference lets real and imaginary errors share one bound.
inline void expectNear(cd got, cd ref, double scale, const char* what = "")
{
    EXPECT_LE(std::abs(got - ref), kRel * std::max(1.0, scale)) << what << " got " << got
                                                                << " want " << ref;
}

// Dense double-precision square matrices for the references.
using DMat = std::vector<cd>;

// Square row-major matrix that starts out zero. Element (i, j) sits at i * n + j, so for n = 3
// element (1, 2) is number 5; indexes are not checked.
struct Dense {
    int n;
    DMat a;
    explicit Dense(int size) : n(size), a(static_cast<size_t>(size) * size) {}
    cd& operator()(int i, int j) { return a[static_cast<size_t>(i) * n + j]; }
    cd operator()(int i, int j) const { return a[static_cast<size_t>(i) * n + j]; }
};

// Copies the leading n by n block of bin k, so n must not exceed the tensor's rows or columns.
inline Dense slice(const ComplexTensor3* t, int k, int n)
{
    Dense d(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            d(i, j) = val(t, i, j, k);
    return d;
}

// Hermitian completion of the upper triangle with a real diagonal.
inline Dense hermitianSlice(const ComplexTensor3* t, int k)
{
    const int n = t->numRows();
    Dense d(n);
    // Nothing below the diagonal is read, so a kernel that fills just the upper triangle can be
    // checked. Imaginary parts on the diagonal are dropped.
    for (int i = 0; i < n; ++i) {
        d(i, i) = val(t, i, i, k).real();
        for (int j = i + 1; j < n; ++j) {
            d(i, j) = val(t, i, j, k);
            d(j, i) = std::conj(d(i, j));
        }
    }
    return d;
}

// Both operands must have the same n. The sums go into a new matrix, so a and b may be the same
// object.
inline Dense multiply(const Dense& a, const Dense& b)
{
    Dense c(a.n);
    for (int i = 0; i < a.n; ++i)
        for (int j = 0; j < a.n; ++j) {
            cd s = 0;
            for (int k = 0; k < a.n; ++k)
                s += a(i, k) * b(k, j);
            c(i, j) = s;
        }
    return c;
}

// Gauss-Jordan inverse with partial pivoting.
inline Dense inverse(Dense a)
{
    // The by-value argument is the workspace: the same row operations turn a into the identity and
    // inv into the inverse. The matrix must be invertible, since each pivot is a divisor.
    const int n = a.n;
    Dense inv(n);
    for (int i = 0; i < n; ++i)
        inv(i, i) = 1.0;
    for (int c = 0; c < n; ++c) {
        // Looks for the largest magnitude from the diagonal down, as the rows above have already
        // served as pivots. If p stays at c, the swaps change nothing.
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(a(r, c)) > std::abs(a(p, c)))
                p = r;
        for (int j = 0; j < n; ++j) {
            std::swap(a(c, j), a(p, j));
            std::swap(inv(c, j), inv(p, j));
        }
        // Must be a copy: at j == c the loop sets a(c, c) to 1, while the remaining divisions
        // still need the old pivot.
        const cd d = a(c, c);
        for (int j = 0; j < n; ++j) {
            a(c, j) /= d;
            inv(c, j) /= d;
        }
        for (int r = 0; r < n; ++r) {
            if (r == c)
                continue;
            // Also a copy, because a(r, c) becomes zero at j == c and the factor is needed for the
            // rest of the row.
            const cd f = a(r, c);
            for (int j = 0; j < n; ++j) {
                a(r, j) -= f * a(c, j);
                inv(r, j) -= f * inv(c, j);
            }
        }
    }
    return inv;
}

// Largest element magnitude of a - I.
inline double distanceFromIdentity(const Dense& a)
{
    double e = 0;
    for (int i = 0; i < a.n; ++i)
        for (int j = 0; j < a.n; ++j)
            e = std::max(e, std::abs(a(i, j) - (i == j ? cd(1.0) : cd(0.0))));
    return e;
}

// Writes into every bin a Hermitian positive definite matrix Q diag(s) Q^H
// with eigenvalues spread from 1 to cond (Q from Gram-Schmidt on random
// columns), in full Hermitian storage.
inline void fillHermitian(ComplexTensor3* t, double cond, Rng& g)
{
    // The tensor must have as many columns as rows, since n bounds both indexes.
    const int n = t->numRows();
    for (int k = 0; k < t->depth(); ++k) {
        Dense q(n);
        for (int c = 0; c < n; ++c) {
            std::vector<cd> v(n);
            for (int i = 0; i < n; ++i)
                v[i] = cd(uniform(g), uniform(g));
            // Modified Gram-Schmidt: each projection is measured on the already reduced v, which
            // keeps the columns closer to orthogonal under rounding. The conjugate goes on q, as
            // the complex inner product requires.
            for (int p = 0; p < c; ++p) {
                cd dot = 0;
                for (int i = 0; i < n; ++i)
                    dot += std::conj(q(i, p)) * v[i];
                for (int i = 0; i < n; ++i)
                    v[i] -= dot * q(i, p);
            }
            double nrm = 0;
            // std::norm gives the squared magnitude, hence the square root after the loop.
            for (int i = 0; i < n; ++i)
                nrm += std::norm(v[i]);
            nrm = std::sqrt(nrm);
            for (int i = 0; i < n; ++i)
                q(i, c) = v[i] / nrm;
        }
        // Eigenvalues grow in geometric steps: n = 3 and cond = 100 give 1, 10 and 100. A single
        // row takes 1 directly, because the exponent would be 0 / 0.
        std::vector<double> s(n);
        for (int i = 0; i < n; ++i)
            s[i] = n == 1 ? 1.0 : std::pow(cond, double(i) / (n - 1));
        // Each pair is computed once and mirrored as its conjugate, so both halves still agree
        // after rounding to float.
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                cd e = 0;
                for (int l = 0; l < n; ++l)
                    e += q(i, l) * s[l] * std::conj(q(j, l));
                // Rounding can leave a small imaginary part here. It is cleared because for i == j
                // the two writes below hit the same element with opposite signs.
                if (i == j)
                    e = e.real();
                t->data()[i][j][k] = Complex{float(e.real()), float(e.imag())};
                t->data()[j][i][k] = Complex{float(e.real()), float(-e.imag())};
            }
    }
}

}  // namespace blastest
