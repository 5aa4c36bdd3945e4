#pragma once

namespace vexal {

class Vector;
class ComplexVector;

namespace transform {

struct FFT_kissfftPrivate;

// Even-length real transform over the kissfft library, packed layout of n/2
// bins (bin 0 = (DC, Nyquist)). Plans are made on first use.
class FFT_kissfft {
public:
    explicit FFT_kissfft(int fftsize);
    ~FFT_kissfft();
    FFT_kissfft(const FFT_kissfft&) = delete;
    FFT_kissfft& operator=(const FFT_kissfft&) = delete;

    void realForward(const vexal::Vector* x, vexal::ComplexVector* fx);
    void realInverse(const vexal::ComplexVector* fx, vexal::Vector* x);

private:
    FFT_kissfftPrivate* pp;
};

}  // namespace transform
}  // namespace vexal
