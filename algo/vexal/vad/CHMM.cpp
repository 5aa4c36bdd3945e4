/*
 * Tracks which of two Gaussian states a stream of scalar values comes from, while adapting the
 * model to that stream. Each update weighs the value under both states, combines this with the
 * transitions and the previous state probabilities, and then moves the parameters towards the
 * value. The new parameters pass through setGaussian and setTransition, which enforce the floors
 * that keep the states apart and both reachable. The resulting posterior is the prior of the next
 * update, so the order of the values matters.
 */
#include "vexal/vad/CHMM.h"

#include "vexal/util/Assert.h"

#include <cmath>
#include <cstdio>

namespace vexal {
namespace vad {

namespace {

const double kEpsilon = 2.220446049250313e-16;  // 2^-52

// Scales the values to sum to 1 and returns the sum from before scaling. A sum below 2^-52 gives
// equal shares instead of a division by almost zero: (0, 0) becomes (0.5, 0.5).
float normalize(float* values, int count)
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    if (static_cast<double>(sum) < kEpsilon) {
        for (int i = 0; i < count; ++i)
            values[i] = 1.0f / static_cast<float>(count);
    } else {
        for (int i = 0; i < count; ++i)
            values[i] = values[i] / sum;
    }
    return sum;
}

}  // namespace

// 24 floats, in this order.
struct CHMMPrivate {
    // trans[i][j] is the probability of going from state i to state j.
    float trans[2][2];
    float mu[2];
    float var[2];
    // norm and halfInvVar are derived from var in setGaussian and must change together with it.
    float norm[2];
    float halfInvVar[2];
    float forget;
    float minSNR;
    float minVar[2];
    float stateProb[2];
    float posterior[2];
    float joint[2][2];
};

CHMM::CHMM() : pp(new CHMMPrivate())
{
    setForget(0.99f);
    // The floors are still zero while reset runs, but its means, 30 apart, and variances of 400
    // also meet the floors set below.
    reset();
    pp->minSNR = 3.0f;
    setMinVar(0, 4.0f);
    setMinVar(1, 4.0f);
}

CHMM::~CHMM()
{
    delete pp;
}

int CHMM::numStates() const
{
    return 2;
}

void CHMM::setForget(float forget)
{
    VEXAL_ASSERT(forget >= 0.0 && forget <= 1.0);
    pp->forget = forget;
}

float CHMM::minSNR() const
{
    return pp->minSNR;
}

void CHMM::setMinSNR(float minsnr)
{
    pp->minSNR = minsnr;
}

float CHMM::minVar(int n) const
{
    VEXAL_ASSERT(n >= 0 && n < numStates());
    return pp->minVar[n];
}

void CHMM::setMinVar(int n, float value)
{
    VEXAL_ASSERT(n >= 0 && n < numStates());
    pp->minVar[n] = value;
}

void CHMM::reset()
{
    pp->stateProb[0] = 0.1f;
    pp->stateProb[1] = 0.9f;
    normalize(pp->stateProb, 2);
    setTransition(0.6f, 0.4f, 0.4f, 0.6f);
    setGaussian(0, 20.0f, 400.0f);
    setGaussian(1, 50.0f, 400.0f);
}

float CHMM::transition(int statei, int statej) const
{
    VEXAL_ASSERT(statei >= 0 && statei < numStates());
    VEXAL_ASSERT(statej >= 0 && statej < numStates());
    return pp->trans[statei][statej];
}

void CHMM::setTransition(float a00, float a01, float a10, float a11)
{
    pp->trans[0][0] = a00;
    pp->trans[0][1] = a01;
    pp->trans[1][0] = a10;
    pp->trans[1][1] = a11;
    normalize(pp->trans[0], 2);
    normalize(pp->trans[1], 2);
    // Leaving a state keeps a probability of at least 0.01, so that neither state can trap the
    // model: a first row of (1, 0) becomes (0.99, 0.01).
    if (static_cast<double>(pp->trans[0][1]) < 0.01) {
        pp->trans[0][0] = 0.99f;
        pp->trans[0][1] = 0.01f;
    }
    if (static_cast<double>(pp->trans[1][0]) < 0.01) {
        pp->trans[1][0] = 0.01f;
        pp->trans[1][1] = 0.99f;
    }
}

float CHMM::emission(int state, float x) const
{
    VEXAL_ASSERT(state >= 0 && state < numStates());
    const float d = x - pp->mu[state];
    const float e = d * d * pp->halfInvVar[state];
    const float p = static_cast<float>(static_cast<double>(pp->norm[state]) * std::exp(-static_cast<double>(e)));
    // The floor keeps a value far from both means from making both likelihoods zero, which would
    // leave update dividing by a zero total.
    return static_cast<double>(p) < kEpsilon ? static_cast<float>(kEpsilon) : p;
}

void CHMM::gaussian(int state, float* mu, float* var) const
{
    VEXAL_ASSERT(state >= 0 && state < numStates());
    if (mu)
        *mu = pp->mu[state];
    if (var)
        *var = pp->var[state];
}

void CHMM::setGaussian(int state, float mu, float var)
{
    VEXAL_ASSERT(state >= 0 && state < numStates());
    pp->mu[state] = mu;
    pp->var[state] = var;
    if (pp->minVar[state] > pp->var[state])
        pp->var[state] = pp->minVar[state];
    // State 1 must lie at least minSNR above state 0: with means 40 and 41 and a gap of 3, it
    // moves to 43. Setting state 0 does not move state 1, so callers set state 0 first.
    if (state == 1 && pp->mu[0] + pp->minSNR > pp->mu[1])
        pp->mu[1] = pp->mu[0] + pp->minSNR;
    // Taken after the variance floor, so that the derived factors match the stored variance.
    const double v = pp->var[state];
    pp->norm[state] = static_cast<float>(1.0 / std::sqrt(6.283185307179586 * v));
    pp->halfInvVar[state] = static_cast<float>(1.0 / (2.0 * v));
}

const float* CHMM::update(float x)
{
    float genp[2];
    for (int s = 0; s < 2; ++s)
        genp[s] = emission(s, x);
    pp->posterior[0] = 0.0f;
    pp->posterior[1] = 0.0f;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            // Joint weight of having been in i and now being in j. After reset the predicted
            // weights of the states are 0.42 and 0.58, and x = 50 turns them into posteriors of
            // about 0.19 and 0.81.
            pp->joint[i][j] = pp->trans[i][j] * pp->stateProb[i] * genp[j];
            pp->posterior[j] += pp->joint[i][j];
        }
    const float total = pp->joint[0][0] + pp->joint[0][1] + pp->joint[1][0] + pp->joint[1][1];
    float r = 1.0f / total;
    if (static_cast<double>(r) < 1e-4)
        r = 1e-4f;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            pp->joint[i][j] *= r;
    normalize(pp->posterior, 2);

    const double forget = pp->forget;
    for (int s = 0; s < 2; ++s) {
        // The less likely the state, the less it learns: with forget 0.99, a posterior of 0.8
        // gives w = 0.992, and a posterior of 0 gives w = 1, which leaves the state's estimates as
        // they were.
        const float w = static_cast<float>(forget + (1.0 - pp->posterior[s]) * (1.0 - forget));
        // Keeps the division below away from zero.
        const float post = pp->posterior[s] > 1e-4f ? pp->posterior[s] : 1e-4f;
        for (int j = 0; j < 2; ++j)
            pp->trans[s][j] = w * pp->trans[s][j] + (1.0f - w) * pp->joint[s][j] / post;
        const float mu = w * pp->mu[s] + (1.0f - w) * x;
        // The deviation is measured from the updated mean.
        const float d = x - mu;
        const float var = w * pp->var[s] + (1.0f - w) * d * d;
        setGaussian(s, mu, var);
    }
    // The blended rows need not sum to 1; this rescales them and applies the floor again.
    setTransition(pp->trans[0][0], pp->trans[0][1], pp->trans[1][0], pp->trans[1][1]);
    pp->stateProb[0] = pp->posterior[0];
    pp->stateProb[1] = pp->posterior[1];
    return pp->posterior;
}

void CHMM::print() const
{
    std::printf("Transition probability:\n");
    for (int i = 0; i < 2; ++i)
        std::printf("%f %f\n", pp->trans[i][0], pp->trans[i][1]);
    std::printf("Emission probability:\n");
    for (int i = 0; i < 2; ++i)
        std::printf("Gaussian %d: mu=%f, var=%f\n", i, pp->mu[i], pp->var[i]);
}

}  // namespace vad
}  // namespace vexal
