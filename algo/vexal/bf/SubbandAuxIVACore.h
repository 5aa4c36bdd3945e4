#pragma once

#include "vexal/blas/ComplexMatrix.h"
#include "vexal/blas/ComplexTensor3.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Matrix.h"
#include "vexal/blas/Vector.h"


namespace vexal {
namespace transform {
class FFTWrapper;
}  // namespace transform
namespace bf {

// Two-source IVA over the L points of one subband bin's block sequence, in
// closed form, with a growth guard on the covariances and a rejection test on
// the new demixing rows; keeps the block-lag filters of its demixing matrices.
class SubbandAuxIVACore {
public:
    // window and fft2 (size L) are borrowed.
    SubbandAuxIVACore(const Vector* window, transform::FFTWrapper* fft2);
    SubbandAuxIVACore(const SubbandAuxIVACore&) = delete;
    SubbandAuxIVACore& operator=(const SubbandAuxIVACore&) = delete;

    // x0 and x1 hold L values and are overwritten by their windowed form.
    void update(ComplexVector* x0, ComplexVector* x1, float forget, float phi0, float phi1, float loading);
    // The filter from input l to output h, element L/2 + k holding lag k.
    const ComplexVector* filter(int h, int l) const;
    // The covariance of source s (0 or 1).
    const ComplexTensor3* covariance(int s) const;

private:
    const Vector* window;
    transform::FFTWrapper* fft2;
    int L;
    ComplexMatrix spectra;
    ComplexVector rowView;
    ComplexTensor3 cov0;
    ComplexTensor3 cov1;
    ComplexTensor3 spare0;
    ComplexTensor3 spare1;
    Vector dl0;
    Vector dl1;
    Matrix lambda;
    ComplexTensor3 demix;
    ComplexTensor3 candidate;
    ComplexVector fiber;
    Vector limit;
    Matrix ysq;
    ComplexVector filters[2][2];
};

}  // namespace bf
}  // namespace vexal
