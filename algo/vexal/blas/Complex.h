#pragma once

namespace vexal {

// A complex value of two float32; an array of them is interleaved re, im pairs.
struct Complex {
    float re;
    float im;
};

inline Complex complexAdd(Complex a, Complex b)
{
    return Complex{a.re + b.re, a.im + b.im};
}

inline Complex complexSubtract(Complex a, Complex b)
{
    return Complex{a.re - b.re, a.im - b.im};
}

inline Complex complexMultiply(Complex a, Complex b)
{
    return Complex{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// conj(a) * b
inline Complex complexConjMultiply(Complex a, Complex b)
{
    return Complex{a.re * b.re + a.im * b.im, a.re * b.im - a.im * b.re};
}

// a * conj(b)
inline Complex complexMultiplyConj(Complex a, Complex b)
{
    return Complex{a.re * b.re + a.im * b.im, a.im * b.re - a.re * b.im};
}

inline Complex complexMultiply3(Complex a, Complex b, Complex c)
{
    const Complex t = complexMultiply(a, b);
    return complexMultiply(t, c);
}

inline float complexAbs2(Complex a)
{
    return a.re * a.re + a.im * a.im;
}

}  // namespace vexal
