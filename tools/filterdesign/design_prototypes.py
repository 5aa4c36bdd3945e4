#!/usr/bin/env python3
"""Designs the seven prototype low-pass filters of the polyphase filter bank
and writes them as a C++ table (algo/vexal/transform/PPFBankPrototypes.cpp).

Run from the repository root:  python3 tools/filterdesign/design_prototypes.py
Needs numpy and scipy only; deterministic (no random start points).

The bank (analysis and synthesis with the same prototype h of K*N taps, hop N,
2N-point FFT, 0.9 pre-/de-emphasis) maps the pre-emphasised input u to
    o[t] = sum_s C_s(t mod N) u[t - (K-1)N + (K-1-s)N],  s odd in 1..2K-3,
    C_s(n) = sum_j h[jN+n] h[(s-j)N + N-1-n].
The term s = K-1-2*l0 is the wanted path (delay D = (K-1)N - 2N*l0), every
other term is aliasing. Deviations of C_s over n modulate u; after the
de-emphasis a modulation by 2*pi*q/N is weighted by
    W_q = (1.81 - 1.62 cos(2 pi q / N)) / 0.19
relative to white input, which gives the residual the bank shows on white noise.
"""
import os
import sys

import numpy as np
from scipy.optimize import minimize

EMPH = 0.9

# type: N, K, delay, peak index, peak value, first, last, sum, sum of squares,
#       dB at 0.5 bin, dB at 1 bin, stop-band limit (dB, from 2 bins), gain,
#       residual limit (dB)
TARGETS = {
    0: dict(N=160, K=6, D=160, p=208, pv=1.02758, pv_hw=1.5e-5, f=0.1098, l=-0.0191, S=227.66, Q=200.62,
            a05=-1.8, a1=-21.9, stop=-36.0, g=1.002, res=-34.0, tie=(209, 208, 1 - 5e-6)),
    1: dict(N=160, K=6, D=480, p=358, pv=0.9136, f=-0.0110, l=0.0137, S=229.69, Q=176.61,
            a05=-2.4, a1=-33.0, stop=-50.0, g=0.996, res=-29.0, soft=True),
    2: dict(N=320, K=4, D=960, p=639, pv=0.9157, f=-0.0843, l=-0.0843, S=447.91, Q=320.00,
            a05=-2.9, a1=-19.8, stop=-33.9, g=1.000, res=-110.0, margin=0.05,
            signs=((0, 160, -1), (160, 640, 1))),
    3: dict(N=320, K=6, D=320, p=418, pv=1.0099, f=0.1079, l=-0.0186, S=447.36, Q=387.43,
            a05=-1.8, a1=-21.9, stop=-36.0, g=0.969, res=-34.0, soft=True, bump={418: 1.5e-5}),
    4: dict(N=320, K=6, D=960, p=734, pv=0.9595, f=-0.0192, l=0.0173, S=452.06, Q=379.03,
            a05=-1.6, a1=-30.5, stop=-47.9, g=0.998, res=-42.0),
    5: dict(N=480, K=6, D=480, p=660, pv=1.0579, f=0.0911, l=-0.0038, S=664.42, Q=649.47,
            a05=-0.5, a1=-21.5, stop=-39.0, g=0.953, res=-35.0),
    6: dict(N=640, K=6, D=640, p=835, pv=1.00993, pv_hw=1e-5, peak_margin=2e-6, f=0.1079, l=-0.0185, S=894.79, Q=775.08,
            a05=-1.8, a1=-21.9, stop=-35.9, g=0.971, res=-34.0, soft=True),
}
# The peak goals of types 0 and 6 sit inside their printed values (1.0276,
# 1.0099) so that types 3 and 6, built on type 0's taps, round to theirs too.
FINE_SCALE = 0.9828  # types 3 and 6 keep type 0's taps on their coarse grid, scaled


def mod_weights(N):
    q = np.arange(N)
    return (1.81 - 1.62 * np.cos(2 * np.pi * q / N)) / 0.19


def recon_terms(h, N, K):
    """C[s_index, n] for s = 1, 3, ..., 2K-3."""
    H = h.reshape(K, N)
    R = H[:, ::-1]
    svals = list(range(1, 2 * K - 2, 2))
    C = np.zeros((len(svals), N))
    for si, s in enumerate(svals):
        for j in range(K):
            if 0 <= s - j < K:
                C[si] += H[j] * R[s - j]
    return svals, C


def recon_error(h, N, K, D, g):
    """Weighted error power (white unit input) and its gradient."""
    H = h.reshape(K, N)
    R = H[:, ::-1]
    W = mod_weights(N)
    s0 = K - 1 - ((K - 1) * N - D) // N
    svals, C = recon_terms(h, N, K)
    E = 0.0
    gH = np.zeros_like(H)
    gR = np.zeros_like(H)
    for si, s in enumerate(svals):
        d = C[si] - (g if s == s0 else 0.0)
        F = np.fft.fft(d)
        E += np.sum(W * np.abs(F) ** 2) / N ** 2
        G = 2.0 / N * np.real(np.fft.ifft(W * F))
        for j in range(K):
            if 0 <= s - j < K:
                gH[j] += G * R[s - j]
                gR[s - j] += G * H[j]
    gH += gR[:, ::-1]
    return E, gH.reshape(-1)


def gain_and_grad(h, N, K, D):
    """Gain of the wanted path (mean of its C_s over n) and its gradient."""
    H = h.reshape(K, N)
    R = H[:, ::-1]
    s0 = K - 1 - ((K - 1) * N - D) // N
    g = 0.0
    gH = np.zeros_like(H)
    gR = np.zeros_like(H)
    for j in range(K):
        if 0 <= s0 - j < K:
            g += np.mean(H[j] * R[s0 - j])
            gH[j] += R[s0 - j] / N
            gR[s0 - j] += H[j] / N
    gH += gR[:, ::-1]
    return g, gH.reshape(-1)


def response_at(h, w):
    i = np.arange(len(h))
    return np.exp(-1j * np.outer(w, i)) @ h


def properties(h, N, K, D):
    """Every property the bank's prototypes are held to."""
    L = len(h)
    dc = h.sum()
    binw = np.pi / N
    r = response_at(h, np.array([0.5 * binw, binw]))
    nfft = 1 << int(np.ceil(np.log2(L * 16)))
    Hf = np.abs(np.fft.rfft(h, nfft))
    w = np.arange(len(Hf)) * 2 * np.pi / nfft
    stop = Hf[w >= 2 * binw].max()
    svals, C = recon_terms(h, N, K)
    s0 = K - 1 - ((K - 1) * N - D) // N
    g = C[svals.index(s0)].mean()
    E, _ = recon_error(h, N, K, D, g)
    return dict(peak=int(np.argmax(h)), pv=h.max(), f=h[0], l=h[-1], S=dc, Q=np.sum(h * h),
                a05=20 * np.log10(abs(r[0]) / abs(dc)), a1=20 * np.log10(abs(r[1]) / abs(dc)),
                stop=20 * np.log10(stop / abs(dc)), g=g, res=10 * np.log10(max(E, 1e-30) / g ** 2))


def simulate(h, N, K, blocks=400, seed=1):
    """Runs the bank on white noise the way the engine does (float64)."""
    rng = np.random.default_rng(seed)
    x = rng.standard_normal(blocks * N)
    u = x.copy()
    u[1:] -= EMPH * x[:-1]
    hr = h[::-1]
    upad = np.concatenate([np.zeros((K - 1) * N), u])
    out = np.zeros(blocks * N + K * N)
    for b in range(blocks):
        frame = upad[b * N:b * N + K * N] * hr
        y = frame.reshape(K // 2, 2 * N).sum(axis=0)
        out[b * N:b * N + K * N] += h * np.tile(y, K // 2)
    o = out[:blocks * N]
    for t in range(1, len(o)):
        o[t] += EMPH * o[t - 1]
    return x, o


def measure(h, N, K, D):
    x, o = simulate(h, N, K)
    skip = K * N
    ref = x[skip - D:len(x) - D]
    got = o[skip:]
    g = np.dot(got, ref) / np.dot(ref, ref)
    res = np.sum((got - g * ref) ** 2) / np.sum((g * ref) ** 2)
    return g, 10 * np.log10(res)


class Objective:
    """Penalised design goals over the free taps (the rest fixed)."""

    def __init__(self, target, L, fixed_mask=None, fixed_vals=None, weights=None):
        self.tg = target
        self.L = L
        self.N, self.K, self.D = target['N'], target['K'], target['D']
        self.mask = np.ones(L, bool) if fixed_mask is None else ~fixed_mask
        self.base = np.zeros(L) if fixed_vals is None else fixed_vals.copy()
        binw = np.pi / self.N
        self.w2 = np.array([0.5 * binw, binw])
        self.E2 = np.exp(-1j * np.outer(self.w2, np.arange(L)))
        self.nfft = 1 << int(np.ceil(np.log2(L * 8)))
        ww = np.arange(self.nfft // 2 + 1) * 2 * np.pi / self.nfft
        self.stopsel = ww >= 2 * binw * 0.995
        self.wt = dict(pr=1.0, stop=1.0, eq=1.0) if weights is None else weights

    def full(self, v):
        h = self.base.copy()
        h[self.mask] = v
        return h

    def __call__(self, v):
        tg = self.tg
        h = self.full(v)
        grad = np.zeros(self.L)
        J = 0.0
        # reconstruction
        if tg.get('soft'):
            # only as good as needed: gain to its printed precision, the
            # residual a few dB below its limit
            g, gg = gain_and_grad(h, self.N, self.K, self.D)
            E, gE = recon_error(h, self.N, self.K, self.D, g)
            lim = tg['g'] ** 2 * 10 ** ((tg['res'] - 3.0) / 10)
            ex = max(E - lim, 0.0) / lim
            J += self.wt['pr'] * ex ** 2
            grad += self.wt['pr'] * 2 * ex * gE / lim
            eg = np.sign(g - tg['g']) * max(abs(g - tg['g']) - 0.0004, 0.0)
            J += self.wt['eq'] * 100 * eg ** 2
            grad += self.wt['eq'] * 200 * eg * gg
        else:
            E, gE = recon_error(h, self.N, self.K, self.D, tg['g'])
            J += self.wt['pr'] * E
            grad += self.wt['pr'] * gE
        dc = h.sum()
        # goals given to their printed precision: a dead zone inside the rounding
        eq = []
        eq.append(((dc - tg['S']) / tg['S'], np.ones(self.L) / tg['S'], 0.004 / tg['S']))
        eq.append((((h @ h) - tg['Q']) / tg['Q'], 2 * h / tg['Q'], 0.004 / tg['Q']))
        for idx, key in ((tg['p'], 'pv'), (0, 'f'), (self.L - 1, 'l')):
            e = np.zeros(self.L)
            e[idx] = 10
            hw = tg.get('pv_hw', 4e-5) if key == 'pv' else 4e-5
            eq.append(((h[idx] - tg[key]) * 10, e, 10 * hw))
        r = self.E2 @ h
        for k, key in enumerate(('a05', 'a1')):
            tgt = 10 ** (tg[key] / 20)
            mag = np.abs(r[k])
            dmag = np.real(np.conj(r[k]) * self.E2[k]) / mag
            val = mag / dc - tgt
            dval = dmag / dc - mag / dc ** 2
            eq.append((val / tgt, dval / tgt, 0.0045))
        if 'tie' in tg:
            # two taps held (almost) equal: the peak of the finer grids falls between them
            i, j, ratio = tg['tie']
            e = np.zeros(self.L)
            e[i] = 100
            e[j] = -100 * ratio
            eq.append(((h[i] - ratio * h[j]) * 100, e, 0.0))
        for val, dv, hw in eq:
            e = np.sign(val) * max(abs(val) - hw, 0.0)
            J += self.wt['eq'] * e ** 2
            grad += self.wt['eq'] * 2 * e * dv
        for a, b, sign in tg.get('signs', ()):
            # no sign changes inside the range
            bad = np.zeros(self.L)
            bad[a:b] = np.maximum(1e-4 - sign * h[a:b], 0)
            J += self.wt['eq'] * 100 * np.sum(bad ** 2)
            grad += self.wt['eq'] * 200 * bad * (-sign)
        # the peak stays where it is
        over = h - h[tg['p']] + tg.get('peak_margin', 1e-4)
        over[tg['p']] = 0
        over = np.maximum(over, 0)
        wp = 100 * self.wt['eq']
        J += wp * np.sum(over ** 2)
        gp = 2 * wp * over
        gp[tg['p']] -= 2 * wp * np.sum(over)
        grad += gp
        # stop band from 2 bins on, a margin below the limit
        Hf = np.fft.rfft(h, self.nfft)
        thr = (10 ** ((tg['stop'] - tg.get('margin', 2.0)) / 20) * tg['S']) ** 2
        P = np.abs(Hf) ** 2
        ex = np.where(self.stopsel, np.maximum(P - thr, 0), 0) / thr
        J += self.wt['stop'] * np.sum(ex ** 2)
        a = self.wt['stop'] * 4 * ex / thr
        a[1:-1] /= 2  # interior rfft bins stand for two conjugate bins
        grad += np.fft.irfft(a * Hf, self.nfft)[:self.L] * self.nfft
        return J, grad[self.mask]


def initial(target, L):
    N, p = target['N'], target['p']
    i = np.arange(L, dtype=float)
    x = (i - p) / (2.0 * N)
    core = np.sinc(1.2 * x)
    left = p
    right = L - 1 - p
    win = np.where(i <= p, 0.5 + 0.5 * np.cos(np.pi * (p - i) / (left * 1.3 + 1)),
                   0.5 + 0.5 * np.cos(np.pi * (i - p) / (right + 1)))
    return core * win


def optimise(obj, v0, rounds):
    v = v0
    for wt in rounds:
        obj.wt = wt
        res = minimize(obj, v, jac=True, method='L-BFGS-B',
                       options=dict(maxiter=4000, maxfun=8000, gtol=1e-12, ftol=1e-15))
        v = res.x
    return v


def design_free(t):
    tg = TARGETS[t]
    L = tg['N'] * tg['K']
    obj = Objective(tg, L)
    v = initial(tg, L)
    rounds = [dict(pr=w, stop=s, eq=e) for w, s, e in
              ((1, 1e-3, 1), (10, 1e-2, 10), (100, 1e-1, 100), (1e3, 1, 1e3), (1e4, 1, 1e5),
               (1e6, 1, 1e7))]
    return optimise(obj, v, rounds)


def design_fine(t, h0):
    """Types 3 and 6: type 0's taps on the coarse grid, the rest designed."""
    tg = TARGETS[t]
    L = tg['N'] * tg['K']
    step = L // len(h0)
    mask = np.zeros(L, bool)
    mask[::step] = True
    base = np.zeros(L)
    base[::step] = FINE_SCALE * h0
    for idx, rel in tg.get('bump', {}).items():
        base[idx] *= 1 + rel  # within the coarse grid's tolerance, decides the peak
    # start from a band-limited interpolation of the coarse taps
    up = np.zeros(L)
    up[::step] = h0 * FINE_SCALE
    i = np.arange(-8 * step, 8 * step + 1)
    kern = np.sinc(i / step) * np.hanning(len(i))
    start = np.convolve(up, kern, mode='same')
    obj = Objective(tg, L, fixed_mask=mask, fixed_vals=base)
    rounds = [dict(pr=w, stop=s, eq=e) for w, s, e in
              ((10, 1e-2, 10), (100, 1e-1, 100), (1e3, 1, 1e3), (1e4, 1, 1e5), (1e6, 1, 1e7))]
    v = optimise(obj, start[~mask], rounds)
    return obj.full(v)


def design_symmetric():
    """Type 2: linear phase and exact reconstruction by construction.
    Each polyphase column a (K = 4 taps) with a0 a2 + a1 a3 = 0 and |a|^2 = 1:
    (a0, a1) = c (cos th, sin th), (a2, a3) = c t (-sin th, cos th), c^2 (1 + t^2) = 1."""
    tg = TARGETS[2]
    N, K = tg['N'], tg['K']
    L = N * K
    half = N // 2

    def build(v):
        th, t = v[:half], v[half:]
        c = 1 / np.sqrt(1 + t * t)
        H = np.zeros((K, N))
        H[0, :half] = c * np.cos(th)
        H[1, :half] = c * np.sin(th)
        H[2, :half] = -c * t * np.sin(th)
        H[3, :half] = c * t * np.cos(th)
        # column N-1-n is column n reversed in j (h[i] = h[L-1-i])
        H[:, half:] = H[::-1, :half][:, ::-1]
        return H.reshape(-1)

    obj = Objective(tg, L)
    obj.wt = dict(pr=0.0, stop=1.0, eq=1.0)
    h_init = initial(dict(tg, p=L // 2), L)
    h_init = 0.5 * (h_init + h_init[::-1])
    # fit the parameters to the start shape column by column
    Hs = h_init.reshape(K, N)[:, :half]
    th = np.arctan2(Hs[1], Hs[0])
    t = np.sqrt(Hs[2] ** 2 + Hs[3] ** 2) / np.maximum(np.sqrt(Hs[0] ** 2 + Hs[1] ** 2), 1e-6)
    t *= np.sign(Hs[3] * np.cos(th) - Hs[2] * np.sin(th) + 1e-12)
    v0 = np.concatenate([th, t])

    def f(v, wt):
        obj.wt = wt
        J, gh = obj(build(v))
        G = gh.reshape(K, N)
        Gc = G[:, :half] + G[::-1, ::-1][:, :half]
        th, t = v[:half], v[half:]
        c = 1 / np.sqrt(1 + t * t)
        dc = -t * c ** 3
        cs, sn = np.cos(th), np.sin(th)
        dth = np.array([-c * sn, c * cs, -c * t * cs, -c * t * sn])
        u = dc * t + c
        dt = np.array([dc * cs, dc * sn, -u * sn, u * cs])
        return J, np.concatenate([(Gc * dth).sum(0), (Gc * dt).sum(0)])

    v = v0
    for wt in (dict(pr=0.0, stop=1e-2, eq=10), dict(pr=0.0, stop=1, eq=1e3), dict(pr=0.0, stop=1, eq=1e5),
               dict(pr=0.0, stop=1, eq=1e7)):
        res = minimize(lambda vv: f(vv, wt), v, jac=True, method='L-BFGS-B',
                       options=dict(maxiter=3000, gtol=1e-12, ftol=1e-15))
        v = res.x
    return build(v)


def report(t, h):
    tg = TARGETS[t]
    pr = properties(h, tg['N'], tg['K'], tg['D'])
    g, res = measure(h, tg['N'], tg['K'], tg['D'])
    print(f"type {t}: peak {pr['peak']}: {pr['pv']:.4f}  first {pr['f']:.4f} last {pr['l']:.4f}  "
          f"sum {pr['S']:.2f} sumsq {pr['Q']:.2f}  0.5 bin {pr['a05']:.2f} dB  1 bin {pr['a1']:.2f} dB  "
          f"stop {pr['stop']:.1f} dB  gain {pr['g']:.4f}/{g:.4f}  residual {pr['res']:.1f}/{res:.1f} dB",
          flush=True)


def write_table(path, filters):
    lines = ["// Generated by tools/filterdesign/design_prototypes.py; do not edit.",
             "// Prototype low-pass filters of the polyphase filter bank, window types 0 to 6",
             "// one after the other.",
             "#include \"vexal/transform/PPFBankPrototypes.h\"",
             "",
             "namespace vexal {",
             "namespace transform {",
             "",
             "const float kPPFBankPrototypes[%d] = {" % sum(len(h) for h in filters)]
    for t, h in enumerate(filters):
        lines.append("    // window type %d: %d taps" % (t, len(h)))
        for k in range(0, len(h), 6):
            lines.append("    " + " ".join("%.9ef," % np.float32(x) for x in h[k:k + 6]))
    lines += ["};", "", "}  // namespace transform", "}  // namespace vexal", ""]
    with open(path, 'w') as fh:
        fh.write("\n".join(lines))


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = os.path.join(root, 'algo', 'vexal', 'transform', 'PPFBankPrototypes.cpp')
    only = [int(a) for a in sys.argv[1:]]
    filters = {}
    order = only if only else [0, 1, 2, 3, 4, 5, 6]
    if (3 in order or 6 in order) and 0 not in order:
        order = [0] + order
    for t in order:
        if t == 2:
            h = design_symmetric()
        elif t in (3, 6):
            h = design_fine(t, filters[0])
        else:
            h = design_free(t)
        filters[t] = h
        report(t, h)
    if not only:
        write_table(out, [filters[t] for t in range(7)])
        print("wrote", out)


if __name__ == '__main__':
    main()
