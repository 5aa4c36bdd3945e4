#pragma once

namespace vexal {
namespace vad {

struct CHMMPrivate;

// Two-state hidden Markov model with one scalar Gaussian per state, run online:
// each update is one forward step followed by a recursive re-estimation of the
// transitions and both Gaussians. State 0 is noise (lower values), state 1 the
// target (higher values).
class CHMM {
public:
    CHMM();
    ~CHMM();
    CHMM(const CHMM&) = delete;
    CHMM& operator=(const CHMM&) = delete;

    int numStates() const;
    void setForget(float forget);
    float minSNR() const;
    // Takes effect at the next setGaussian(1, ...).
    void setMinSNR(float minsnr);
    float minVar(int n) const;
    // Takes effect at the next setGaussian(n, ...).
    void setMinVar(int n, float value);
    void reset();
    float transition(int statei, int statej) const;
    void setTransition(float a00, float a01, float a10, float a11);
    float emission(int state, float x) const;
    void gaussian(int state, float* mu, float* var) const;
    void setGaussian(int state, float mu, float var);
    // Returns the posterior of (state 0, state 1), valid until the next update.
    const float* update(float x);
    void print() const;

private:
    CHMMPrivate* pp;
};

}  // namespace vad
}  // namespace vexal
