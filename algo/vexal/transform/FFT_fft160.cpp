#include "vexal/transform/FFT_fft160.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"

#include <cmath>
#include <cstring>

namespace vexal {
namespace transform {

namespace {

Complex T160[160];
Complex T320[80];
bool tablesReady = false;

// Fixed constants of the small transforms.
const float kC1 = 0.309016994f;   // cos(2 pi / 5)
const float kC2 = -0.809016994f;  // cos(4 pi / 5)
const float kS1 = 0.951056516f;   // sin(2 pi / 5)
const float kS2 = 0.587785252f;   // sin(4 pi / 5)
const float kR = 0.707106781f;    // sqrt(1/2)

inline Complex mul(Complex a, Complex b)
{
    return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// Five-point transform of x[0], x[s], ..., x[4s] into y[0..4].
inline void dft5(const Complex* x, int s, Complex* y)
{
    const Complex x0 = x[0], x1 = x[s], x2 = x[2 * s], x3 = x[3 * s], x4 = x[4 * s];
    const float t1r = x1.re + x4.re, t1i = x1.im + x4.im;
    const float t2r = x2.re + x3.re, t2i = x2.im + x3.im;
    const float t3r = x1.re - x4.re, t3i = x1.im - x4.im;
    const float t4r = x2.re - x3.re, t4i = x2.im - x3.im;
    y[0] = Complex{x0.re + t1r + t2r, x0.im + t1i + t2i};
    const float ar = x0.re + kC1 * t1r + kC2 * t2r, ai = x0.im + kC1 * t1i + kC2 * t2i;
    const float br = x0.re + kC2 * t1r + kC1 * t2r, bi = x0.im + kC2 * t1i + kC1 * t2i;
    const float ur = kS1 * t3r + kS2 * t4r, ui = kS1 * t3i + kS2 * t4i;
    const float vr = kS2 * t3r - kS1 * t4r, vi = kS2 * t3i - kS1 * t4i;
    // y1 = a - j u, y4 = a + j u, y2 = b - j v, y3 = b + j v
    y[1] = Complex{ar + ui, ai - ur};
    y[4] = Complex{ar - ui, ai + ur};
    y[2] = Complex{br + vi, bi - vr};
    y[3] = Complex{br - vi, bi + vr};
}

// Ten-point transform of x[0], x[s], ..., x[9s]: two five-point halves.
inline void dft10(const Complex* x, int s, Complex* y)
{
    Complex e[5], o[5];
    dft5(x, 2 * s, e);
    dft5(x + s, 2 * s, o);
    y[0] = Complex{e[0].re + o[0].re, e[0].im + o[0].im};
    y[5] = Complex{e[0].re - o[0].re, e[0].im - o[0].im};
    for (int k = 1; k < 5; ++k) {
        const Complex t = mul(T160[16 * k], o[k]);
        y[k] = Complex{e[k].re + t.re, e[k].im + t.im};
        y[k + 5] = Complex{e[k].re - t.re, e[k].im - t.im};
    }
}

// Eight-point transform of y[0..7] into out[0], out[st], ..., out[7 st].
inline void dft8(const Complex* y, Complex* out, int st)
{
    const float a0r = y[0].re + y[4].re, a0i = y[0].im + y[4].im;
    const float a1r = y[0].re - y[4].re, a1i = y[0].im - y[4].im;
    const float a2r = y[2].re + y[6].re, a2i = y[2].im + y[6].im;
    const float a3r = y[2].re - y[6].re, a3i = y[2].im - y[6].im;
    const float a4r = y[1].re + y[5].re, a4i = y[1].im + y[5].im;
    const float a5r = y[1].re - y[5].re, a5i = y[1].im - y[5].im;
    const float a6r = y[3].re + y[7].re, a6i = y[3].im + y[7].im;
    const float a7r = y[3].re - y[7].re, a7i = y[3].im - y[7].im;
    // four-point halves; -j a = (a.im, -a.re)
    const float e0r = a0r + a2r, e0i = a0i + a2i;
    const float e2r = a0r - a2r, e2i = a0i - a2i;
    const float e1r = a1r + a3i, e1i = a1i - a3r;
    const float e3r = a1r - a3i, e3i = a1i + a3r;
    const float o0r = a4r + a6r, o0i = a4i + a6i;
    const float o2r = a4r - a6r, o2i = a4i - a6i;
    const float o1r = a5r + a7i, o1i = a5i - a7r;
    const float o3r = a5r - a7i, o3i = a5i + a7r;
    // twiddles e^{-j pi k / 4}
    const float w1r = kR * (o1r + o1i), w1i = kR * (o1i - o1r);
    const float w2r = o2i, w2i = -o2r;
    const float w3r = kR * (o3i - o3r), w3i = -kR * (o3r + o3i);
    out[0] = Complex{e0r + o0r, e0i + o0i};
    out[4 * st] = Complex{e0r - o0r, e0i - o0i};
    out[st] = Complex{e1r + w1r, e1i + w1i};
    out[5 * st] = Complex{e1r - w1r, e1i - w1i};
    out[2 * st] = Complex{e2r + w2r, e2i + w2i};
    out[6 * st] = Complex{e2r - w2r, e2i - w2i};
    out[3 * st] = Complex{e3r + w3r, e3i + w3i};
    out[7 * st] = Complex{e3r - w3r, e3i - w3i};
}

// 80-point transform of x[0], x[s], ..., x[79 s]: eight groups of ten
// (group g holds samples g, g + 8, ..., g + 72), eight-point transforms across.
void dft80(const Complex* x, int s, Complex* out)
{
    Complex g10[8][10];
    for (int g = 0; g < 8; ++g) {
        dft10(x + g * s, 8 * s, g10[g]);
    }
    Complex y[8];
    for (int k1 = 0; k1 < 10; ++k1) {
        y[0] = g10[0][k1];
        for (int g = 1; g < 8; ++g) {
            y[g] = mul(T160[2 * g * k1], g10[g][k1]);
        }
        dft8(y, out + k1, 10);
    }
}

}  // namespace

void fft160Init()
{
    if (tablesReady) {
        return;
    }
    for (int i = 0; i < 160; ++i) {
        const double a = static_cast<float>(i) * -6.2831852 / 160;
        T160[i] = Complex{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    }
    for (int i = 1; i < 80; ++i) {
        const float b = static_cast<float>(i) * -6.2831855f / 320.0f;
        T320[i] = Complex{std::cos(b), std::sin(b)};
    }
    tablesReady = true;
}

void fft160Complex(const Complex* in, Complex* out)
{
    Complex e[80], o[80];
    dft80(in, 2, e);
    dft80(in + 1, 2, o);
    for (int k = 0; k < 80; ++k) {
        const Complex t = mul(T160[k], o[k]);
        out[k] = Complex{e[k].re + t.re, e[k].im + t.im};
        out[k + 80] = Complex{e[k].re - t.re, e[k].im - t.im};
    }
}

void fft160ComplexInverse(Complex* in, Complex* out)
{
    for (int i = 0; i < 160; ++i) {
        in[i].im = -in[i].im;
    }
    fft160Complex(in, out);
    for (int i = 0; i < 160; ++i) {
        out[i].re = out[i].re * 0.003125f;
        out[i].im = -out[i].im * 0.003125f;
    }
}

void fft320Real(float* a, int direction)
{
    Complex* x = reinterpret_cast<Complex*>(a);
    Complex z[160];
    if (direction >= 0) {
        fft160Complex(x, z);
        x[0] = Complex{z[0].re + z[0].im, z[0].re - z[0].im};
        for (int k = 1; k < 80; ++k) {
            const int m = 160 - k;
            // A = Z[k] + conj Z[m], B = Z[k] - conj Z[m];
            // X[k] = (A - j T B) / 2, X[m] = conj(A + j T B) / 2
            const float ar = z[k].re + z[m].re, ai = z[k].im - z[m].im;
            const Complex tb = mul(T320[k], Complex{z[k].re - z[m].re, z[k].im + z[m].im});
            // j T B = (-tb.im, tb.re)
            x[k] = Complex{0.5f * (ar + tb.im), 0.5f * (ai - tb.re)};
            x[m] = Complex{0.5f * (ar - tb.im), -0.5f * (ai + tb.re)};
        }
        x[80] = z[80];  // kept as the core gives it: the conjugate of the true bin
    } else {
        // rebuild 2 Z from the split; the inverse core's 1/320 then gives the input back
        z[0] = Complex{x[0].re + x[0].im, x[0].re - x[0].im};
        for (int k = 1; k < 80; ++k) {
            const int m = 160 - k;
            // 2E = X[k] + conj X[m], 2O = (X[k] - conj X[m]) conj T
            const float er = x[k].re + x[m].re, ei = x[k].im - x[m].im;
            const float dr = x[k].re - x[m].re, di = x[k].im + x[m].im;
            const Complex t = T320[k];
            const float orr = dr * t.re + di * t.im, oi = di * t.re - dr * t.im;
            // Z[k] = E + j O, Z[m] = conj E + j conj O
            z[k] = Complex{er - oi, ei + orr};
            z[m] = Complex{er + oi, orr - ei};
        }
        z[80] = Complex{2.0f * x[80].re, 2.0f * x[80].im};
        fft160ComplexInverse(z, x);
    }
}

// ---------------------------------------------------------------------------

struct FFT_fft160Private {
    float* work;  // 320 floats
};

FFT_fft160::FFT_fft160()
{
    fft160Init();
    pp = new FFT_fft160Private;
    pp->work = new float[320]();
}

FFT_fft160::~FFT_fft160()
{
    delete[] pp->work;
    delete pp;
}

const char* FFT_fft160::name() const
{
    return "fft160";
}

int FFT_fft160::fftSize() const
{
    return 320;
}

void FFT_fft160::realForward(const Vector* x, ComplexVector* fx)
{
    VEXAL_ASSERT(x->size() == fftSize());
    VEXAL_ASSERT(fx->size() == fftSize() / 2);
    float* a = reinterpret_cast<float*>(fx->data());
    std::memcpy(a, x->data(), sizeof(float) * 320);
    fft320Real(a, 1);
}

void FFT_fft160::realInverse(const ComplexVector* fx, Vector* x)
{
    VEXAL_ASSERT(x->size() == fftSize());
    VEXAL_ASSERT(fx->size() == fftSize() / 2);
    float* a = x->data();
    std::memcpy(a, fx->data(), sizeof(float) * 320);
    fft320Real(a, -1);
}

void FFT_fft160::complexForward(const ComplexVector* x, ComplexVector* fx)
{
    VEXAL_ASSERT(x->size() == fftSize() / 2);
    VEXAL_ASSERT(fx->size() == fftSize() / 2);
    Complex* w = reinterpret_cast<Complex*>(pp->work);
    std::memcpy(w, x->data(), sizeof(Complex) * 160);
    fft160Complex(w, fx->data());
}

void FFT_fft160::complexInverse(const ComplexVector* fx, ComplexVector* x)
{
    VEXAL_ASSERT(x->size() == fftSize() / 2);
    VEXAL_ASSERT(fx->size() == fftSize() / 2);
    Complex* w = reinterpret_cast<Complex*>(pp->work);
    std::memcpy(w, fx->data(), sizeof(Complex) * 160);
    fft160ComplexInverse(w, x->data());
    BLAS::scale(2.0f, x, x);
}

}  // namespace transform
}  // namespace vexal
