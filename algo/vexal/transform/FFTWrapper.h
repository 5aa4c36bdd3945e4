#pragma once

namespace vexal {

class Vector;
class ComplexVector;

namespace transform {

class FFT_radix4;
struct FFTWrapperPrivate;

// The transform the engine algorithms hold: a power-of-two back end it owns.
class FFTWrapper {
public:
    explicit FFTWrapper(int fftsize);
    ~FFTWrapper();
    FFTWrapper(const FFTWrapper&) = delete;
    FFTWrapper& operator=(const FFTWrapper&) = delete;

    int fftSize() const;
    void realForward(const vexal::Vector* x, vexal::ComplexVector* fx);
    void realInverse(const vexal::ComplexVector* fx, vexal::Vector* x);
    void complexForward(const vexal::ComplexVector* x, vexal::ComplexVector* fx);
    void complexInverse(const vexal::ComplexVector* fx, vexal::ComplexVector* x);

    static bool isPowOf2(int n);
    static int nextPowOf2(int n);
    // Swaps the two halves (odd sizes keep the middle element); returns the size.
    static int fftShift(vexal::ComplexVector* v);

private:
    FFTWrapperPrivate* pp;
};

// Periodic Hann window of w's size, and its square root.
void hannWindow(vexal::Vector* w);
void sqrtHannWindow(vexal::Vector* w);

}  // namespace transform
}  // namespace vexal
