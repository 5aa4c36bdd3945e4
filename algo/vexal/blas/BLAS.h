#pragma once

#include "vexal/blas/Complex.h"

namespace vexal {

class Vector;
class Matrix;
class ComplexVector;
class ComplexMatrix;
class ComplexTensor3;

// Free numeric kernels over the containers. Scalars first, each right before
// the input it weights, the output last. Single precision throughout; sums
// add their terms in ascending index order. No kernel allocates: the work rows
// of the rank-one updates live on the stack (up to 1024 channels).
namespace BLAS {

// Element-wise arithmetic.
void add(const Vector* a, const Vector* b, Vector* c);
void add(const Matrix* a, const Matrix* b, Matrix* c);
void add(const ComplexVector* a, const ComplexVector* b, ComplexVector* c);
void add(const ComplexMatrix* a, const ComplexMatrix* b, ComplexMatrix* c);
void subtract(const Vector* a, const Vector* b, Vector* c);
void subtract(const ComplexVector* va, const ComplexVector* vb, ComplexVector* vc);
void subtract(const ComplexMatrix* a, const ComplexMatrix* b, ComplexMatrix* c);
void scale(float x, const Vector* a, Vector* b);
void scale(float x, const Matrix* a, Matrix* b);
void scale(float x, const ComplexVector* a, ComplexVector* b);
void scale(float x, const ComplexMatrix* a, ComplexMatrix* b);
void scaleColumns(const Vector* s, const ComplexMatrix* m, ComplexMatrix* r);
void scaleColumns(const Vector* s, const Matrix* m, Matrix* r);
void multiplyElements(const Vector* a, const Vector* b, Vector* c);
void multiplyElements(const Vector* a, const ComplexVector* b, ComplexVector* c);
void multiplyElements(const ComplexVector* a, const ComplexVector* b, ComplexVector* c);
// c must be another object than a and b.
void multiplyConjugateElements(const ComplexVector* a, const ComplexVector* b, ComplexVector* c);
// c must be another object than a and b.
void multiplyElements(const ComplexMatrix* a, const ComplexMatrix* b, ComplexMatrix* c);
void multiplyAdd(const Vector* a, const Vector* b, const Vector* c, Vector* r);
// out = 1 / (in + x), the division in double precision.
void reciprocal(float x, const Matrix* in, Matrix* out);
void fill(float* values, int count, float value);

// First-order emphasis filters; last carries one sample between blocks.
float preEmphasis(float a, float last, const Vector* x, Vector* y);
float deEmphasis(float a, float last, const Vector* x, Vector* y);

// Reductions, powers, normalisation.
float sum(const float* values, int count);
float sum(const Vector* v);
float mean(const float* values, int count);
float power(const ComplexMatrix* m);
float power(const ComplexVector* v);
float rowPower(const ComplexMatrix* m, int i);
void meanVariance(const float* values, int count, float* mean, float* variance);
void max(const float* values, int count, int* index, float* value);
void max(const Vector* v, int* index, float* value);
void sumRows(const Matrix* m, Vector* v);
void rowPowers(const ComplexMatrix* m, Vector* v);
void columnPowers(const ComplexMatrix* m, Vector* v, int offset, int len);
void abs2(const ComplexVector* cv, Vector* v);
void abs2(const ComplexMatrix* m, Matrix* abs2);
void abs2Row(const ComplexMatrix* m, int i, Vector* abs2);
void logAbs2(float x, const ComplexVector* cv, Vector* v);
void logAbs2(float x, const ComplexMatrix* cm, Matrix* m);
void normalize(const ComplexVector* v, ComplexVector* u);
void normalizeColumns(const ComplexMatrix* m, ComplexMatrix* out);
void dotColumnsAbs2(const ComplexMatrix* x, const ComplexMatrix* y, Vector* ysq);

// Per-bin matrix products; the tensor depth and the matrix columns are bins.
// x must be another object than s.
void multiplyBins(const ComplexTensor3* a, const ComplexMatrix* s, ComplexMatrix* x);
void multiplyBinsAbs2(const ComplexTensor3* a, const ComplexMatrix* s, Matrix* xsq);
// tc must be another object than ta and tb.
void multiplyBins(const ComplexTensor3* ta, const ComplexTensor3* tb, ComplexTensor3* tc);
void accumulateColumnProducts(const ComplexMatrix* a, const ComplexMatrix* b, ComplexVector* c);
void accumulateColumnProducts(const ComplexTensor3* a, const ComplexTensor3* b, ComplexMatrix* c);
void quadraticForm(const ComplexTensor3* tc, const ComplexMatrix* mw, Vector* q);

// Recursive averages and covariance updates.
void updateAverage(float a, const Matrix* avgm, float b, const Matrix* m, Matrix* result);
void updateAverage(float a, const Vector* avgv, float b, const Vector* v, Vector* result);
void updatePower(float a, const Vector* va, float b, const ComplexVector* vx, Vector* out);
void updatePower(const Vector* alpha, const Vector* va, const Vector* beta,
                 const ComplexVector* vx, Vector* out);
void updateCrossPower(float a, const ComplexVector* in, float b, const ComplexVector* x,
                      const ComplexVector* y, ComplexVector* out);
void updateCrossPower(const Vector* alpha, const ComplexVector* in, const Vector* beta,
                      const ComplexVector* x, const ComplexVector* y, ComplexVector* out);
void updateCovariance(float alpha, const ComplexTensor3* cxx, float beta, const ComplexMatrix* x,
                      ComplexTensor3* out);
void updateCovariance(const Vector* alpha, const ComplexTensor3* cxx, const Vector* beta,
                      const ComplexMatrix* x, ComplexTensor3* out);
void updateCrossCovariance(const Vector* alpha, const ComplexTensor3* in, const Vector* beta,
                           const ComplexMatrix* x, const ComplexMatrix* y, ComplexTensor3* out);
void addToDiagonal(ComplexTensor3* t, float x);
void scaleAboveTrace(ComplexTensor3* t, float threshold, float factor);
void phaseTransform(float x, const ComplexTensor3* in, ComplexTensor3* out);

// Hermitian factorisation, inverses, rank-one updates.
void ldl(float x, const ComplexTensor3* ta, ComplexTensor3* tr, int fioffset, int filen);
void invertHermitian(float x, const ComplexTensor3* ta, ComplexTensor3* tr, ComplexTensor3* out,
                     int fioffset, int filen);
void invertHermitian2x2(float x, const ComplexTensor3* in, ComplexTensor3* out);
void invert2x2(const ComplexTensor3* tensor, ComplexTensor3* tinv);
void updateInverseCovariance(float alpha, const ComplexTensor3* ic0, float beta,
                             const ComplexMatrix* x, ComplexTensor3* ic1);
void updateInverseCovariance(const Vector* alpha, const ComplexTensor3* ic0, const Vector* beta,
                             const ComplexMatrix* x, ComplexTensor3* ic1);
// ma1 must be another object than ma0.
void updateMixingMatrix(const ComplexTensor3* ma0, int j, const ComplexMatrix* dw,
                        ComplexTensor3* ma1);

// Two-channel generalised eigenproblems.
void generalizedEigen2x2(const ComplexTensor3* c1, const ComplexTensor3* c0, const Vector* dl1,
                         const Vector* dl0, Matrix* eigenvalue, ComplexTensor3* demix);
void generalizedEigen2x2(float loading, int type, const ComplexTensor3* c1,
                         const ComplexTensor3* c2, Matrix* lambda, ComplexTensor3* out);

}  // namespace BLAS
}  // namespace vexal
