#include "vexal/transform/FFT_fft160.h"

#include "vexal/blas/BLAS.h"
#include "vexal/blas/ComplexVector.h"
#include "vexal/blas/Vector.h"
#include "vexal/util/Assert.h"
#include "vexal/transform/QuadShuffle.h"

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

// The even- and odd-indexed halves run side by side: one vector holds sample n
// of both (even re, im, odd re, im), which is how they lie in the input.
typedef float Quad __attribute__((vector_size(16)));

inline Quad loadQuad(const float* p)
{
    Quad v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeQuad(float* p, Quad v)
{
    std::memcpy(p, &v, sizeof v);
}

inline Quad splat(float x)
{
    return Quad{x, x, x, x};
}

// -j v for both complex values
inline Quad minusJ(Quad v)
{
    return VEXAL_SHUFFLE4(v, 1, 0, 3, 2) * Quad{1.0f, -1.0f, 1.0f, -1.0f};
}

// T160 in the form mulQ reads: the real part in every lane, and the imaginary
// part signed for the swapped pairs.
Quad Q160re[160];
Quad Q160im[160];
// T160 of bins k and k + 1 (k even) in entry k / 2, in the same form.
Quad Q160pairRe[40];
Quad Q160pairIm[40];
// T320 of bins k and k + 1 (k odd) in entry k / 2, in the same form.
Quad Q320re[40];
Quad Q320im[40];

// v times T160[i]
inline Quad mulQ(Quad v, int i)
{
    return v * Q160re[i] + VEXAL_SHUFFLE4(v, 1, 0, 3, 2) * Q160im[i];
}

// Five-point transform of x[0], x[s], ..., x[4s] into y[0..4].
inline void dft5(const Quad* x, int s, Quad* y)
{
    const Quad x0 = x[0], x1 = x[s], x2 = x[2 * s], x3 = x[3 * s], x4 = x[4 * s];
    const Quad t1 = x1 + x4, t2 = x2 + x3, t3 = x1 - x4, t4 = x2 - x3;
    y[0] = x0 + t1 + t2;
    const Quad a = x0 + splat(kC1) * t1 + splat(kC2) * t2;
    const Quad b = x0 + splat(kC2) * t1 + splat(kC1) * t2;
    const Quad ju = minusJ(splat(kS1) * t3 + splat(kS2) * t4);
    const Quad jv = minusJ(splat(kS2) * t3 - splat(kS1) * t4);
    y[1] = a + ju;
    y[4] = a - ju;
    y[2] = b + jv;
    y[3] = b - jv;
}

// Ten-point transform of x[0], x[s], ..., x[9s]: two five-point halves.
inline void dft10(const Quad* x, int s, Quad* y)
{
    Quad e[5], o[5];
    dft5(x, 2 * s, e);
    dft5(x + s, 2 * s, o);
    y[0] = e[0] + o[0];
    y[5] = e[0] - o[0];
    for (int k = 1; k < 5; ++k) {
        const Quad t = mulQ(o[k], 16 * k);
        y[k] = e[k] + t;
        y[k + 5] = e[k] - t;
    }
}

// Eight-point transform of y[0..7] into out[0], out[st], ..., out[7 st].
inline void dft8(const Quad* y, Quad* out, int st)
{
    const Quad a0 = y[0] + y[4], a1 = y[0] - y[4];
    const Quad a2 = y[2] + y[6], a3 = y[2] - y[6];
    const Quad a4 = y[1] + y[5], a5 = y[1] - y[5];
    const Quad a6 = y[3] + y[7], a7 = y[3] - y[7];
    // four-point halves
    const Quad e0 = a0 + a2, e2 = a0 - a2, e1 = a1 + minusJ(a3), e3 = a1 - minusJ(a3);
    const Quad o0 = a4 + a6, o2 = a4 - a6, o1 = a5 + minusJ(a7), o3 = a5 - minusJ(a7);
    // twiddles e^{-j pi k / 4}
    const Quad w1 = (o1 + minusJ(o1)) * splat(kR);
    const Quad w2 = minusJ(o2);
    const Quad w3 = (minusJ(o3) - o3) * splat(kR);
    out[0] = e0 + o0;
    out[4 * st] = e0 - o0;
    out[st] = e1 + w1;
    out[5 * st] = e1 - w1;
    out[2 * st] = e2 + w2;
    out[6 * st] = e2 - w2;
    out[3 * st] = e3 + w3;
    out[7 * st] = e3 - w3;
}

// 80-point transforms of the even and the odd samples of a 160-point input:
// eight groups of ten (group g holds samples g, g + 8, ..., g + 72),
// eight-point transforms across the groups.
void dft80Pair(const Quad* x, Quad* out)
{
    Quad g10[8][10];
    for (int g = 0; g < 8; ++g) {
        dft10(x + g, 8, g10[g]);
    }
    Quad y[8];
    for (int g = 0; g < 8; ++g) {
        y[g] = g10[g][0];  // twiddles of 1
    }
    dft8(y, out, 10);
    for (int k1 = 1; k1 < 10; ++k1) {
        y[0] = g10[0][k1];
        for (int g = 1; g < 8; ++g) {
            y[g] = mulQ(g10[g][k1], 2 * g * k1);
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
        Q160re[i] = splat(T160[i].re);
        Q160im[i] = Quad{-T160[i].im, T160[i].im, -T160[i].im, T160[i].im};
    }
    for (int k = 0; k < 80; k += 2) {
        Q160pairRe[k / 2] = VEXAL_SHUFFLE4X2(Q160re[k], Q160re[k + 1], 0, 1, 4, 5);
        Q160pairIm[k / 2] = VEXAL_SHUFFLE4X2(Q160im[k], Q160im[k + 1], 0, 1, 4, 5);
    }
    for (int i = 1; i < 80; ++i) {
        const float b = static_cast<float>(i) * -6.2831855f / 320.0f;
        T320[i] = Complex{std::cos(b), std::sin(b)};
    }
    for (int k = 1; k + 1 < 80; k += 2) {
        const Complex t = T320[k], u = T320[k + 1];
        Q320re[k / 2] = Quad{t.re, t.re, u.re, u.re};
        Q320im[k / 2] = Quad{-t.im, t.im, -u.im, u.im};
    }
    tablesReady = true;
}

namespace {

// The forward core with the input conjugated on the way in (ConjugateIn) and
// the output times outMul lane by lane on the way out.
template <bool ConjugateIn>
void core160(const Complex* in, Complex* out, Quad outMul)
{
    Quad x[80], eo[80];
    for (int m = 0; m < 80; ++m) {
        x[m] = loadQuad(&in[2 * m].re);
        if (ConjugateIn) {
            x[m] *= Quad{1.0f, -1.0f, 1.0f, -1.0f};
        }
    }
    dft80Pair(x, eo);
    // two bins at a time: even halves e, odd halves o of bins k and k + 1
    for (int k = 0; k < 80; k += 2) {
        const Quad e = VEXAL_SHUFFLE4X2(eo[k], eo[k + 1], 0, 1, 4, 5);
        const Quad o = VEXAL_SHUFFLE4X2(eo[k], eo[k + 1], 2, 3, 6, 7);
        const Quad t = o * Q160pairRe[k / 2] + VEXAL_SHUFFLE4(o, 1, 0, 3, 2) * Q160pairIm[k / 2];
        storeQuad(&out[k].re, (e + t) * outMul);
        storeQuad(&out[k + 80].re, (e - t) * outMul);
    }
}

// conj(forward(conjugated)) times scale: the inverse up to scale.
void inverseOfConjugate(const Complex* conjugated, Complex* out, float scale)
{
    core160<false>(conjugated, out, Quad{scale, -scale, scale, -scale});
}

}  // namespace

void fft160Complex(const Complex* in, Complex* out)
{
    core160<false>(in, out, splat(1.0f));
}

void fft160ComplexInverse(Complex* in, Complex* out)
{
    for (int i = 0; i < 160; ++i) {
        in[i].im = -in[i].im;
    }
    inverseOfConjugate(in, out, 0.003125f);
}

void fft320Real(float* a, int direction)
{
    Complex* x = reinterpret_cast<Complex*>(a);
    Complex z[160];
    if (direction >= 0) {
        fft160Complex(x, z);
        x[0] = Complex{z[0].re + z[0].im, z[0].re - z[0].im};
        // bins k, k + 1 and m = 160 - k, m - 1 side by side, then the last one alone
        const Quad conj = {1.0f, -1.0f, 1.0f, -1.0f};
        const Quad half = splat(0.5f);
        int k = 1;
        for (; k + 1 < 80; k += 2) {
            const int m = 160 - k;
            const Quad zk = loadQuad(&z[k].re);
            const Quad zm = VEXAL_SHUFFLE4(loadQuad(&z[m - 1].re), 2, 3, 0, 1) * conj;
            const Quad sum = zk + zm, diff = zk - zm;
            const Quad tb = diff * Q320re[k / 2] + VEXAL_SHUFFLE4(diff, 1, 0, 3, 2) * Q320im[k / 2];
            const Quad jtb = VEXAL_SHUFFLE4(tb, 1, 0, 3, 2) * conj;
            storeQuad(&x[k].re, (sum + jtb) * half);
            storeQuad(&x[m - 1].re, VEXAL_SHUFFLE4((sum - jtb) * half * conj, 2, 3, 0, 1));
        }
        for (; k < 80; ++k) {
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
        const Quad conj = {1.0f, -1.0f, 1.0f, -1.0f};
        int k = 1;
        for (; k + 1 < 80; k += 2) {
            const int m = 160 - k;
            const Quad xk = loadQuad(&x[k].re);
            const Quad xm = VEXAL_SHUFFLE4(loadQuad(&x[m - 1].re), 2, 3, 0, 1) * conj;
            const Quad e = xk + xm, d = xk - xm;
            // O = D conj T; j O
            const Quad o = d * Q320re[k / 2] - VEXAL_SHUFFLE4(d, 1, 0, 3, 2) * Q320im[k / 2];
            const Quad jo = VEXAL_SHUFFLE4(o, 1, 0, 3, 2) * Quad{-1.0f, 1.0f, -1.0f, 1.0f};
            storeQuad(&z[k].re, (e + jo) * conj);
            storeQuad(&z[m - 1].re, VEXAL_SHUFFLE4((e * conj - jo * conj) * conj, 2, 3, 0, 1));
        }
        for (; k < 80; ++k) {
            const int m = 160 - k;
            // 2E = X[k] + conj X[m], 2O = (X[k] - conj X[m]) conj T
            const float er = x[k].re + x[m].re, ei = x[k].im - x[m].im;
            const float dr = x[k].re - x[m].re, di = x[k].im + x[m].im;
            const Complex t = T320[k];
            const float orr = dr * t.re + di * t.im, oi = di * t.re - dr * t.im;
            // Z[k] = E + j O, Z[m] = conj E + j conj O; stored conjugated for the inverse
            z[k] = Complex{er - oi, -(ei + orr)};
            z[m] = Complex{er + oi, -(orr - ei)};
        }
        z[0].im = -z[0].im;
        z[80] = Complex{2.0f * x[80].re, -(2.0f * x[80].im)};
        inverseOfConjugate(z, x, 0.003125f);
    }
}

// ---------------------------------------------------------------------------

// Nothing per object: the tables are process-wide.
struct FFT_fft160Private {
};

FFT_fft160::FFT_fft160()
{
    fft160Init();
    pp = new FFT_fft160Private;
}

FFT_fft160::~FFT_fft160()
{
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
    // the core reads all of its input before it writes: in place is fine
    fft160Complex(x->data(), fx->data());
}

void FFT_fft160::complexInverse(const ComplexVector* fx, ComplexVector* x)
{
    VEXAL_ASSERT(x->size() == fftSize() / 2);
    VEXAL_ASSERT(fx->size() == fftSize() / 2);
    // twice 1/320, exactly the scale by 1/320 and then by 2; the core reads
    // all of its input before it writes: in place is fine
    const float scale = 0.00625f;
    core160<true>(fx->data(), x->data(), Quad{scale, -scale, scale, -scale});
}

}  // namespace transform
}  // namespace vexal
