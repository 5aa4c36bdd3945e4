/*
 * Derives a gain for each frequency bin from one frame's magnitude spectrum: it tracks the noise,
 * estimates how likely speech is and applies a decision-directed Wiener rule. Initialisation comes
 * first and needs the sample rate already set; during start-up a line fit over the spectrum feeds
 * a parametric noise model that the estimate blends in. The estimate is a fixed chain in which
 * later steps read what earlier ones left in the frame or the instance. Closing the frame stores
 * noise and magnitudes with their Q-domains for the next one. Those domains move between frames,
 * so older values must be shifted into line before use.
 */
#include "vexal/agc/FixedNsEstimation.h"

#include "vexal/agc/FixedMath.h"

#include <cmath>
#include <cstring>

namespace vexal {
namespace agc {

namespace {

// SNRs are Q11, so 2048 means 1.0 and this 20-bit cap is about 512.
constexpr uint32_t kSnrCap = 0xFFFFF;
// The start-up line fit ignores bins below this one, and the fitted model gives them its value at
// this bin.
constexpr int kStartBand = 5;
constexpr int kStartupFrames = 50;
constexpr int kLongStartupFrames = 200;

// Seventeen entries bound sixteen intervals, because the interpolation also reads entry j + 1. The
// result is added to or subtracted from 8192, which yields an indicator between 0 and 16384 (Q14).
const int16_t kSigmoid[17] = {0,    2017, 3809, 5227, 6258, 6963, 7424, 7718, 7901,
                              8014, 8084, 8126, 8152, 8168, 8177, 8183, 8187};

// logFraction is log2(1 + k/256) in Q8 (k = 128 gives 150). logIndex is log2(k) in Q12, at most
// 28672 for k = 128, so it fits 16 bits; index 0 has no logarithm and is set to 0.
struct Tables {
    int16_t logFraction[256];
    int16_t logIndex[129];
    Tables()
    {
        for (int k = 0; k < 256; ++k)
            logFraction[k] = static_cast<int16_t>(std::lround(256.0 * std::log2(1.0 + k / 256.0)));
        logIndex[0] = 0;
        for (int k = 1; k < 129; ++k)
            logIndex[k] = static_cast<int16_t>(std::lround(4096.0 * std::log2(static_cast<double>(k))));
    }
};

const Tables& tables()
{
    // Built once, on the first call; the language makes that initialisation thread-safe. The
    // floating-point work of the estimator is confined to it.
    static const Tables t;
    return t;
}

int64_t roundingOf(int s)
{
    return s >= 1 ? (int64_t{1} << (s - 1)) : 0;
}

// Sigmoid indicator of x (Q14, 0 <= x < 16 x 16384); rounded or truncated product.
int64_t indicatorMap(int64_t x, bool rounded)
{
    // Linear interpolation between table entries: x = 24576 (1.5) gives j = 1 and frac = 8192,
    // hence 2017 + 1792 / 2 = 2913. A larger x than the stated range would read past the table, so
    // callers saturate before calling.
    const int j = static_cast<int>(x >> 14);
    const int64_t frac = x & 0x3FFF;
    const int64_t step = (kSigmoid[j + 1] - kSigmoid[j]) * frac;
    return kSigmoid[j] + ((rounded ? step + 8192 : step) >> 14);
}

// w1 is the count of the peak and p1 its position in half-bin units: bin i has its centre at 2 * i
// + 1.
struct Peaks {
    int64_t w1 = 0, p1 = 0;
};

// The two highest histogram bins, merged when close and comparable.
Peaks histogramPeak(const int16_t* h)
{
    int64_t w1 = 0, p1 = 0, w2 = 0, p2 = 0;
    for (int i = 0; i < 1000; ++i) {
        const int64_t v = h[i];
        if (v > w1) {
            w2 = w1;
            p2 = p1;
            w1 = v;
            p1 = 2 * i + 1;
        } else if (v > w2) {
            w2 = v;
            p2 = 2 * i + 1;
        }
    }
    // The unsigned cast turns a negative distance into a huge one, so a merge needs the runner-up
    // to be the bin just below the peak and to hold more than half its count. Counts 30 in bin 10
    // (p 21) and 20 in bin 9 (p 19) become 50 at position 20. An empty histogram fails the second
    // test and yields zeros.
    if (static_cast<uint32_t>(p1 - p2) < 4 && 2 * w2 > w1) {
        w1 += w2;
        p1 = (p1 + p2) >> 1;
    }
    return {w1, p1};
}

int64_t clampTo(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

void refreshQuantile(FixedNsInstance* inst, int s)
{
    const int bins = inst->binCount;
    const int16_t* ql = inst->quantileLog + s * bins;
    int64_t m = ql[0];
    for (int i = 1; i < bins; ++i)
        if (ql[i] > m)
            m = ql[i];
    // The domain follows the largest bin: its log2 is rounded and taken from 14, so that bin lands
    // near 2^14 and still fits the signed 16-bit level.
    inst->noiseQ = static_cast<int32_t>(14 - ((m * 11819 + (1 << 20)) >> 21));
    for (int i = 0; i < bins; ++i) {
        const int64_t v = static_cast<int64_t>(ql[i]) * 11819;
        const int64_t f = (v & 0x1FFFFF) | 0x200000;
        const int64_t r = 21 - (v >> 21) - inst->noiseQ;
        int64_t level;
        if (r > 0 && r < 16)
            level = (f + roundingOf(static_cast<int>(r))) >> r;
        else if (r <= 0)
            level = shl(f, static_cast<int>(-r > 62 ? 62 : -r));
        else
            level = shr(f + 16384, static_cast<int>(r > 62 ? 62 : r));
        inst->quantileLevel[i] = wrap16(level);
    }
}

// Blends the quantile noise with a white or 1/f-shaped model while the quantiles have seen too few
// frames, and derives the start-up gains. The model lives in domain base; the blend uses the
// smaller of the two domains so that both sides are only shifted down.
void startupModel(FixedNsInstance* inst, FixedNsFrame* fr)
{
    const Tables& t = tables();
    const int bins = inst->binCount;
    const int base = inst->minNormShift - inst->fftStages;
    const int q = fr->qNoise < base ? fr->qNoise : base;
    const int64_t frames = inst->frameIndex + 1;
    int64_t estimate = 0, estimateAvg = 0, e = 0, a = 0;
    auto parametric = [&](int i) {
        // x is the model's log2 level in Q11: the intercept minus the exponent times log2 of the
        // bin index. The lines below raise 2 to it, with two straight segments for the fraction
        // that meet at 804 when fp is 1024.
        const int64_t x = static_cast<int64_t>(base) * 2048 + a - ((e * t.logIndex[i]) >> 15);
        if (x > 0) {
            const int64_t ip = x >> 11;
            const int64_t fp = x & 0x7FF;
            int64_t y = fp < 1024 ? (fp * 804) >> 10 : 2048 - (((2048 - fp) * 1244) >> 10);
            y = shiftBy(y, static_cast<int>(ip > 62 ? 62 : ip) - 11);
            estimateAvg = satU32(shl(1, static_cast<int>(ip > 40 ? 40 : ip)) + y);
            // startupMagn is a sum over frames, so the gain needs the model as a sum too; the
            // noise blend uses the per-frame value.
            estimate = satU32(estimateAvg * frames);
        } else {
            estimate = 0;
            estimateAvg = 0;
        }
    };
    // A zero exponent means that no falling slope was accumulated, so one flat level serves the
    // whole spectrum. Otherwise the value computed for bin 5 here stays in force for bins 0 to 4
    // of the loop.
    if (inst->pinkExponent == 0) {
        estimate = inst->whiteLevel;
        estimateAvg = inst->whiteLevel / frames;
    } else {
        e = inst->pinkExponent / frames;
        a = inst->pinkNumerator / frames;
        parametric(kStartBand);
    }
    for (int i = 0; i < bins; ++i) {
        if (inst->pinkExponent != 0 && i >= kStartBand)
            parametric(i);
        int64_t g = inst->gainFloor;
        const int64_t sm = inst->startupMagn[i];
        if (sm != 0) {
            const int64_t u = inst->overdrive * estimate;
            int64_t v = sm << 8;
            // Spectral subtraction in Q14, (sm - overdrive * estimate) / sm, with overdrive in Q8.
            // For overdrive 256, sm 1000 and estimate 500, v is 128000, k is 6 and the gain
            // 8192000 / 1001 = 8183, about one half. If the model reaches the magnitude, the gain
            // stays at the floor.
            if (u < v) {
                v -= u;
                int k = leadingZeros(satU32(v));
                k = k < 0 ? 0 : (k > 6 ? 6 : k);
                v <<= k;
                const int64_t d = sm >> (6 - k);
                const int64_t gg = v / (d + 1);
                g = gg > 16384 ? 16384 : (gg > inst->gainFloor ? gg : inst->gainFloor);
            }
        }
        fr->startupGain[i] = static_cast<uint16_t>(g);
        // Both estimates are brought to domain q and weighted by frame index: index 0 takes the
        // model alone, index 25 averages the two evenly.
        int64_t a1 = shr(fr->noise[i], fr->qNoise - q);
        int64_t a2 = shr(estimateAvg, base - q);
        int64_t blended;
        if (a1 & 0xFC000000) {
            a1 >>= 6;
            a2 >>= 6;
            blended = ((a1 * inst->frameIndex + a2 * (kStartupFrames - inst->frameIndex)) / kStartupFrames) << 6;
        } else {
            blended = (a1 * inst->frameIndex + a2 * (kStartupFrames - inst->frameIndex)) / kStartupFrames;
        }
        fr->noise[i] = satU32(blended);
    }
    fr->qNoise = q;
}

// Compares the geometric with the arithmetic mean of the magnitudes, leaving out bin 0, and
// smooths the result with a weight of 0.3 (4915 / 16384).
void flatness(FixedNsInstance* inst, const FixedNsFrame* fr)
{
    const int st = inst->fftStages;
    const uint32_t den = inst->frameMagnSum - fr->magn[0];
    int64_t sum = 0;
    for (int i = 1; i < inst->binCount; ++i) {
        // One zero bin makes the geometric mean zero, so the feature just decays by 0.3. This also
        // means that den is not zero when its logarithm is taken below.
        if (fr->magn[i] == 0) {
            inst->flatFeature -= static_cast<uint32_t>((static_cast<uint64_t>(inst->flatFeature) * 4915) >> 14);
            return;
        }
        sum += FixedNsEstimation_Log2Q8(fr->magn[i]);
    }
    // l is log2 of geometric over arithmetic mean in Q17, counting the bins as 2^(st - 1). An even
    // spectrum gives 0, and then flat is 1024, or 1.0 in Q10.
    const int64_t l = ((static_cast<int64_t>(st - 1) << (st + 7)) + sum -
                       static_cast<int64_t>(FixedNsEstimation_Log2Q8(den)) * (int64_t{1} << (st - 1))) *
                      (int64_t{1} << (10 - st));
    const int64_t f = 0x20000 | ((l < 0 ? -l : l) & 0x1FFFF);
    const int64_t k = 7 - (l >> 17);
    const int64_t flat = k > 0 ? shr(f, static_cast<int>(k > 62 ? 62 : k)) : shl(f, static_cast<int>(-k > 40 ? 40 : -k));
    const int64_t cur = inst->flatFeature;
    inst->flatFeature = satU32(cur + (((flat - cur) * 4915) >> 14));
}

// Runs three copies of a quantile tracker on the log spectrum, restarted at different times, so
// that a recently completed one can supply the noise level without waiting for a full 200-frame
// run.
void quantileNoise(FixedNsInstance* inst, FixedNsFrame* fr)
{
    const int bins = inst->binCount;
    const int d = inst->fftStages - inst->normShift;
    const int ad = d < 0 ? -d : d;
    // Adds d * ln 2 in Q8 (about 177.5 per step) to undo the FFT and normalisation scaling, which
    // keeps the logs comparable between frames of different normShift. A zero magnitude counts as
    // log 0 plus this offset.
    const int64_t c = (d < 0 ? -1 : (d > 0 ? 1 : 0)) * (ad * 177 + ad / 2);
    int64_t lmagn[129];
    for (int i = 0; i < bins; ++i)
        lmagn[i] = fr->magn[i] == 0 ? c : ((FixedNsEstimation_Log2Q8(fr->magn[i]) * int64_t{22713}) >> 15) + c;
    for (int s = 0; s < 3; ++s) {
        const int64_t n = inst->quantileCounter[s];
        int64_t w;
        if (n == 0) {
            w = 32767;
        } else {
            // w is 1 / (n + 1) in Q15, rounded, and p is n / (n + 1). Steps therefore shrink as
            // the run grows, and the density becomes a running average.
            const int64_t q = 32768 / (n + 1), r = 32768 % (n + 1);
            w = 2 * r > n + 1 ? q + 1 : q;
        }
        const int64_t p = wrap16(n * w);
        int16_t* ql = inst->quantileLog + s * bins;
        int16_t* qd = inst->quantileDensity + s * bins;
        for (int i = 0; i < bins; ++i) {
            // The step is inversely proportional to the density, so sparse bins move faster; below
            // 513 it is held at 5120, which is also 2621440 / 512.
            const int64_t delta = qd[i] <= 512 ? 5120 : wrap16(2621440 / qd[i]);
            const int64_t t = (delta * w) >> 14;
            // Upward steps are a quarter of t and downward steps three quarters. The two balance
            // when about a quarter of the frames lie below the value, so the tracker settles near
            // the lower quartile, which speech peaks hardly move.
            if (ql[i] < lmagn[i])
                ql[i] = wrap16(ql[i] + ((t + 2) >> 2));
            else
                ql[i] = wrap16(ql[i] - ((((t + 1) >> 1) * 3) >> 1));
            const int64_t diff = lmagn[i] - ql[i];
            if (diff < 3 && diff > -3)
                qd[i] = wrap16(((qd[i] * p + 16384) >> 15) + ((21845 * w + 16384) >> 15));
        }
        // A finished run publishes its quantiles only after the long start-up. Until then
        // estimator 2, whose counter starts at 200 and so restarts at once, is published after
        // each frame instead.
        if (n >= 200) {
            inst->quantileCounter[s] = 0;
            if (inst->frameIndex >= kLongStartupFrames)
                refreshQuantile(inst, s);
        }
        inst->quantileCounter[s] += 1;
    }
    if (inst->frameIndex < kLongStartupFrames)
        refreshQuantile(inst, 2);
    for (int i = 0; i < bins; ++i)
        fr->noise[i] = static_cast<uint32_t>(static_cast<uint16_t>(inst->quantileLevel[i]));
    fr->qNoise = inst->noiseQ;
}

// Computes the SNRs from the noise as it stands before noiseUpdate overwrites it. lastMagn,
// lastNoise and binGain still belong to the previous frame here, since the gain is computed last.
void snrs(FixedNsInstance* inst, FixedNsFrame* fr)
{
    const int s1 = fr->qMagn + 6 - fr->qNoise;
    const int s2 = 5 - inst->lastMagnQ + inst->lastNoiseQ;
    for (int i = 0; i < inst->binCount; ++i) {
        int64_t post = 2048;
        const int64_t m = static_cast<int64_t>(fr->magn[i]) << 6;
        const int64_t n = shiftBy(fr->noise[i], s1);
        if (n < m) {
            // Magnitude over noise in Q11: for magn 100 and aligned noise 1600 it is 13107200 /
            // 1601 = 8186, about 4.0. Bins at or below the noise keep 1.0.
            const int64_t v = n == 0 ? kSnrCap : (static_cast<int64_t>(fr->magn[i]) << 17) / (n + 1);
            post = v < kSnrCap ? v : kSnrCap;
        }
        fr->postLocSnr[i] = static_cast<uint32_t>(post);
        const int64_t p = static_cast<int64_t>(inst->lastMagn[i]) * inst->binGain[i];
        // lastNoise has 11 more fraction bits than lastNoiseQ says; s2 accounts for them, so that
        // near comes out in Q11.
        const int64_t ln = shr(inst->lastNoise[i], s2);
        int64_t near = kSnrCap;
        if (ln != 0) {
            near = 8 * p / ln;
            near = near < kSnrCap ? near : kSnrCap;
        }
        fr->prevNearSnr[i] = static_cast<uint32_t>(near);
        // Holds 1 + 2 * prior in Q11, where prior is 0.98 of the previous estimate plus 0.02 of
        // the current post - 1. With near 2048 and post 4096 the prior is 1.0 and the result 6144,
        // or 3.0.
        fr->priorLocSnr[i] = satU32(((near * 2007 + 512 + (post - 2048) * 41) >> 10) + 2048);
    }
}

// Measures the part of the spectrum's variance that the pause spectrum cannot explain: varM -
// cov^2 / varP. A frame shaped like the stored pause gives a small value, a new shape a large one.
void spectralDifference(FixedNsInstance* inst, const FixedNsFrame* fr)
{
    const int st = inst->fftStages;
    const int bins = inst->binCount;
    int64_t sumPause = 0, largest = 0, smallest = inst->pauseMagn[0];
    for (int i = 0; i < bins; ++i) {
        sumPause += inst->pauseMagn[i];
        largest = inst->pauseMagn[i] > largest ? inst->pauseMagn[i] : largest;
        smallest = inst->pauseMagn[i] < smallest ? inst->pauseMagn[i] : smallest;
    }
    const int64_t avgPause = sumPause >> (st - 1);
    const int64_t avgMagn = inst->frameMagnSum >> (st - 1);
    const int64_t spread = largest - avgPause > avgPause - smallest ? largest - avgPause : avgPause - smallest;
    // k scales the pause deviations down before they are squared; the factor is given back through
    // kk.
    int k = st + 10 - normInt32(sat32(spread));
    k = k < 0 ? 0 : k;
    int64_t varM = 0, cov = 0, varP = 0;
    for (int i = 0; i < bins; ++i) {
        const int64_t a = wrap16(fr->magn[i] - avgMagn);
        const int64_t b = inst->pauseMagn[i] - avgPause;
        varM += a * a;
        cov += a * b;
        const int64_t bs = shr(b, k);
        varP += bs * bs;
    }
    inst->diffEnergyAccum =
        satU32(static_cast<int64_t>(inst->diffEnergyAccum) + shr(inst->frameMagnEnergy, st - 1 + 2 * inst->normShift));
    int64_t d = varM;
    if (varP != 0 && cov != 0) {
        int64_t c = cov < 0 ? -cov : cov;
        // Bring |cov| to 16 significant bits.
        int j = (c >> 32) ? -(64 - __builtin_clzll(static_cast<uint64_t>(c)) - 16)
                          : leadingZeros(static_cast<uint32_t>(c)) - 16;
        c = shiftBy(c, j);
        // c carries a factor 2^j and varP a factor 2^(-2k), so the quotient must drop 2 * (k + j)
        // bits. When that is negative, varP is reduced instead.
        int kk = 2 * (k + j);
        if (kk < 0) {
            varP = shr(varP, -kk);
            kk = 0;
        }
        const int64_t r = shr((c * c) / (varP + 1), kk);
        d = varM - (varM < r ? varM : r);
    }
    // Removes the frame's squared normalisation before smoothing, so that frames of different gain
    // can be averaged; 77 / 256 is about 0.3.
    const int64_t dd = shr(d, 2 * inst->normShift);
    const int64_t cur = inst->diffFeature;
    const int64_t step = (((dd > cur ? dd - cur : cur - dd)) * 77) >> 8;
    inst->diffFeature = satU32(dd > cur ? cur + step : cur - step);
}

void histograms(FixedNsInstance* inst)
{
    // The cast sends negative values beyond 1000, so they go uncounted like those that are too
    // large. A period counts at most 511 frames, which fits the 16-bit bins.
    if (static_cast<uint32_t>(inst->lrtFeature) < 1000)
        inst->lrtHistogram[inst->lrtFeature] += 1;
    const uint64_t flatIndex = (static_cast<uint64_t>(inst->flatFeature) * 5) >> 8;
    if (flatIndex < 1000)
        inst->flatHistogram[flatIndex] += 1;
    if (inst->avgMagnEnergy != 0) {
        const uint64_t diffIndex =
            ((static_cast<uint64_t>(inst->diffFeature) * 5) >> inst->fftStages) / (inst->avgMagnEnergy + uint64_t{1});
        if (diffIndex < 1000)
            inst->diffHistogram[diffIndex] += 1;
    }
}

// Sets the three thresholds and weights from one period's histograms, then clears them for the
// next.
void thresholds(FixedNsInstance* inst)
{
    const int16_t* h = inst->lrtHistogram;
    int64_t a = 0, n = 0, q = 0;
    for (int i = 0; i < 10; ++i) {
        const int64_t v = 2 * i + 1;
        a += h[i] * v;
        n += h[i];
        q += h[i] * v * v;
    }
    int64_t aC = a;
    for (int i = 10; i < 1000; ++i) {
        const int64_t v = 2 * i + 1;
        aC += h[i] * v;
        q += h[i] * v * v;
    }
    // A variance-like measure of how much the likelihood feature fluctuated: n and a cover the ten
    // lowest bins, q and aC the whole histogram. Little fluctuation suggests noise alone, so the
    // threshold goes to its maximum. The n == 0 test also guards the division below.
    const int64_t f = n * q - a * aC;
    if (f < 10240 * n || n == 0 || 6 * a > 100 * n)
        inst->lrtThreshold = inst->lrtThresholdMax;
    else
        inst->lrtThreshold = static_cast<int32_t>(
            clampTo(((6 * a) << (inst->fftStages + 9)) / n / 25, inst->lrtThresholdMin, inst->lrtThresholdMax));
    bool useDiff = f >= 10240 * n;
    const Peaks flat = histogramPeak(inst->flatHistogram);
    // A peak counts only with at least 154 entries, about 30 % of the 511 frames counted.
    const bool useFlat = !(flat.w1 < 154 || flat.p1 < 24);
    if (useFlat)
        inst->flatThreshold = static_cast<uint32_t>(clampTo(flat.p1 * 922, 4096, 38912));
    if (useDiff) {
        const Peaks diff = histogramPeak(inst->diffHistogram);
        inst->diffThreshold = static_cast<uint32_t>(clampTo(diff.p1 * 6, 16, 100));
        if (diff.w1 < 154)
            useDiff = false;
    }
    // The weights add up to 6 in each case: 6 alone, 3 + 3 or 2 + 2 + 2. speechProbability divides
    // by that 6, so both places must change together.
    const int16_t w = static_cast<int16_t>(6 / (1 + (useFlat ? 1 : 0) + (useDiff ? 1 : 0)));
    inst->lrtWeight = w;
    inst->flatWeight = useFlat ? w : 0;
    inst->diffWeight = useDiff ? w : 0;
    std::memset(inst->lrtHistogram, 0, sizeof(inst->lrtHistogram));
    std::memset(inst->flatHistogram, 0, sizeof(inst->flatHistogram));
    std::memset(inst->diffHistogram, 0, sizeof(inst->diffHistogram));
}

void thresholdLearning(FixedNsInstance* inst)
{
    inst->thresholdCounter += 1;
    const bool update = inst->thresholdCounter == inst->thresholdPeriod;
    if (!update) {
        histograms(inst);
        return;
    }
    thresholds(inst);
    inst->thresholdCounter = 0;
    // Dividing by 512 turns the sum into a mean and matches thresholdPeriod; changing one means
    // changing the other.
    inst->diffEnergyAccum >>= 9;
    const int64_t t = (static_cast<int64_t>(inst->diffEnergyAccum) + inst->avgMagnEnergy + 1) >> 1;
    // The difference feature is judged relative to avgMagnEnergy, so it is rescaled by new over
    // old level when that moves: from 99 to 200, a feature of 50 becomes 200 * 50 / 100 = 100.
    if (t != inst->avgMagnEnergy && inst->diffFeature != 0) {
        int j = 0;
        int64_t tt = t, df = inst->diffFeature;
        // Both factors are cut to 16 bits and the dropped bits counted in j, to be restored after
        // the division or saturated.
        while (tt >= 65536) {
            tt >>= 1;
            ++j;
        }
        while (df >= 65536) {
            df >>= 1;
            ++j;
        }
        const int64_t x = tt * df / (inst->avgMagnEnergy + int64_t{1});
        if (leadingZeros(satU32(x)) < j)
            inst->diffFeature = 0x7FFFFF;
        else
            inst->diffFeature = static_cast<uint32_t>(clampTo(x << j, 0, 0x7FFFFF));
    }
    inst->avgMagnEnergy = satU32(t);
    inst->diffEnergyAccum = 0;
}

// Updates the per-bin log likelihood ratios, maps the three features to indicators, smooths them
// into a noise prior, and combines prior and ratio into the non-speech probability of each bin. It
// uses thresholds learned earlier in the same frame.
void speechProbability(FixedNsInstance* inst, FixedNsFrame* fr)
{
    const int st = inst->fftStages;
    const int bins = inst->binCount;
    int64_t sum = 0;
    for (int i = 0; i < bins; ++i) {
        const int64_t post = fr->postLocSnr[i];
        const int64_t prior = fr->priorLocSnr[i];
        const int k = leadingZeros(static_cast<uint32_t>(post));
        const int64_t num = post << k;
        const int64_t den = k < 11 ? prior >> (11 - k) : prior << (k - 11);
        // b is post * (1 - 1 / prior) in Q11, with prior being the 1 + 2 * prior value from snrs.
        const int64_t b = post - num / (den + 1);
        const int z = leadingZeros(static_cast<uint32_t>(prior));
        const int64_t f = ((static_cast<int64_t>(static_cast<uint32_t>(prior)) << z) & 0x7FFFFFFF) >> 19;
        // Log2 of prior in Q12 by a quadratic fit of the mantissa; subtracting 11 << 12 removes
        // the Q11 scale, and 178 / 256 converts to natural log.
        const int64_t l = (static_cast<int64_t>(31 - z) << 12) - (11 << 12) + ((f * 5412) >> 12) +
                          ((-43 * f * f) >> 19) + 37;
        const int64_t ln = (l * 178) >> 8;
        const int64_t avg = inst->logLrtAvg[i];
        // A recursive average with factor 0.5 in Q12: b is not halved, because a Q11 value is
        // already half of its Q12 form.
        inst->logLrtAvg[i] = sat32(avg + b - ((ln + avg) >> 1));
        sum += inst->logLrtAvg[i];
    }
    // The mean ratio in tenths, used directly as a histogram index: with st = 8, 129 bins at 4096
    // (1.0) give 10.
    inst->lrtFeature = sat32((sum * 5) >> (st + 10));

    int64_t indicator = 0;
    {
        int64_t x = sum - inst->lrtThreshold;
        int sh = 7 - st;
        bool high = true;
        if (x < 0) {
            high = false;
            x = -x;
            // The noise side of the threshold gets twice the slope of the speech side; the other
            // two features follow the same pattern. Distances of 16 or more in Q14 saturate at 0
            // or 16384.
            sh += 1;
        }
        x = shiftBy(x, sh);
        int64_t ind = high ? 16384 : 0;
        if (x >= 0 && x < 16 * 16384) {
            const int64_t v = indicatorMap(x, false);
            ind = high ? 8192 + v : 8192 - v;
        }
        indicator += inst->lrtWeight * ind;
    }
    if (inst->flatWeight != 0) {
        const int64_t t = static_cast<int64_t>(inst->flatFeature) * 400;
        int64_t ind = 16384, d = inst->flatThreshold - t;
        int sh = 4;
        bool high = true;
        // Low flatness speaks for speech, so here the high side lies below the threshold, unlike
        // for the other features.
        if (inst->flatThreshold < t) {
            high = false;
            ind = 0;
            d = t - inst->flatThreshold;
            sh = 5;
        }
        const int64_t x = (d << sh) / 25;
        if (x < 16 * 16384) {
            const int64_t v = indicatorMap(x, false);
            ind = high ? 8192 + v : 8192 - v;
        }
        indicator += inst->flatWeight * ind;
    }
    if (inst->diffWeight != 0) {
        int64_t r = 0;
        if (inst->diffFeature != 0) {
            int k = 20 - st;
            const int lz = leadingZeros(inst->diffFeature);
            // The scale 2^(20 - st) is split between numerator and denominator, so that the
            // feature gains no more bits than its leading zeros allow.
            k = lz < k ? lz : k;
            const int64_t e = static_cast<int64_t>(inst->avgMagnEnergy) >> (20 - st - k);
            r = e == 0 ? 0x7FFFFFFF : (static_cast<int64_t>(inst->diffFeature) << k) / (e + 1);
        }
        const int64_t c = (static_cast<int64_t>(inst->diffThreshold) << 17) / 26;
        int64_t d = r - c;
        int sh = 1;
        bool high = true;
        int64_t ind = 16384;
        if (d < 0) {
            high = false;
            ind = 0;
            d = c - r;
            sh = 0;
        }
        const int64_t x = d >> sh;
        if (x < 16 * 16384) {
            const int64_t v = indicatorMap(x, true);
            ind = high ? 8192 + v : 8192 - v;
        }
        indicator += inst->diffWeight * ind;
    }
    // Indicators measure speech and their weighted maximum is 98304, so this is the noise share in
    // Q14; the extra 3 rounds the division by 6. The next line moves the prior by a tenth of the
    // difference.
    const int64_t p = wrap16((98307 - indicator) / 6);
    inst->priorNoiseProb = wrap16(inst->priorNoiseProb + (((p - inst->priorNoiseProb) * 1638) >> 14));

    const int64_t prior = inst->priorNoiseProb;
    for (int i = 0; i < bins; ++i) {
        fr->nonSpeechProb[i] = 0;
        // At a ratio of about 15.9 in Q12 speech is practically certain and the probability stays
        // 0; the limit also keeps the exponential below within 32 bits.
        if (inst->logLrtAvg[i] >= 65300 || prior <= 0)
            continue;
        const int64_t y = static_cast<int64_t>(inst->logLrtAvg[i]) * 23637;
        int64_t ip = y >> 26;
        ip = ip < -8 ? -8 : ip;
        const int64_t frac = (y >> 14) & 0xFFF;
        const int64_t q = ((frac * 84) >> 7) + ((frac * frac * 44) >> 19);
        // inv is e to the log ratio in Q8: y is its log2 in Q26, and q a quadratic approximation
        // of 2^frac - 1 in Q12. The floor of -8 on ip keeps the shift from going negative.
        int64_t inv = (int64_t{1} << (ip + 8)) + shiftBy(q, static_cast<int>(ip - 4));
        inv = inv > INT32_MAX ? INT32_MAX : inv;
        const int ninv = normInt32(static_cast<int32_t>(inv));
        // The headroom of both factors decides how much precision the product can keep; below 7 it
        // would be too large, and the probability stays 0.
        const int nprior = normInt16(static_cast<int16_t>(16384 - prior));
        if (ninv + nprior < 7)
            continue;
        int64_t scaled;
        if (ninv + nprior < 15)
            scaled = shiftBy((16384 - prior) * (inv >> (15 - ninv - nprior)), 7 - ninv - nprior);
        else
            scaled = ((16384 - prior) * inv) >> 8;
        // prior / (prior + (1 - prior) * ratio) in Q8, from 0 to 256. A prior of 8192 with log
        // ratio 0 gives inv 256, scaled 8192 and a result of 128, one half.
        fr->nonSpeechProb[i] = static_cast<int16_t>((prior << 8) / (prior + scaled));
    }
}

// Moves the stored noise towards the current magnitude in proportion to the non-speech probability
// and refreshes the pause spectrum. The result replaces the quantile noise in fr->noise and lies
// in domain lastNoiseQ + 11, while qNoise already names the domain EndFrame will store.
void noiseUpdate(FixedNsInstance* inst, FixedNsFrame* fr)
{
    const int s1 = inst->lastNoiseQ - fr->qMagn;
    const int s2 = inst->lastMagnQ - fr->qMagn;
    int64_t gamma = 26;
    int64_t maxNoise = 0;
    // Adds the 11 fraction bits of the stored noise to prob * diff * g / 256. With prob 256, diff
    // 100 and g 26 the step is 20800, about 10.2 in units of diff.
    auto stepOf = [](int64_t t, int64_t g) { return (t & 0x7C000000) ? (t >> 5) * g : (t * g) >> 5; };
    for (int i = 0; i < inst->binCount; ++i) {
        const int64_t prob = fr->nonSpeechProb[i];
        const int64_t m = shiftBy(fr->magn[i], s1);
        const int64_t prev = fr->prevNoise[i];
        const int sign = m < prev ? -1 : 1;
        const int64_t diff = m < prev ? prev - m : m - prev;
        const int64_t last = inst->lastNoise[i];
        int64_t upd = last;
        int64_t t = 0;
        if (diff != 0 && prob != 0) {
            t = prob * diff;
            upd = last + sign * stepOf(t, gamma);
        }
        // The slow rate applies below a probability of about 0.8 (205 / 256). gamma carries over
        // from the previous bin, so where the class changes both updates are formed and the
        // smaller is kept; the result depends on visiting bins in ascending order.
        const int64_t gammaNew = prob < 205 ? 3 : 26;
        if (gammaNew != gamma) {
            const int64_t alt = last + sign * stepOf(t, gammaNew);
            upd = upd < alt ? upd : alt;
            gamma = gammaNew;
        }
        fr->noise[i] = satU32(upd);
        maxNoise = fr->noise[i] > maxNoise ? fr->noise[i] : maxNoise;

        // The shift into this frame's magnitude domain must happen even in speech, because the
        // next frame assumes lastMagnQ for the whole array. Only likely noise then pulls the value
        // by 13 / 256, about 5 %.
        int64_t p = shr(inst->pauseMagn[i], s2);
        if (prob > 205) {
            if (s2 < 0)
                p += ((fr->magn[i] - p) * 13 + 128) >> 8;
            else
                p += shr((shl(fr->magn[i], s2) - inst->pauseMagn[i]) * 13 + shl(128, s2), s2 + 8);
        }
        inst->pauseMagn[i] = sat32(p);
    }
    // EndFrame shifts by noiseNorm - 5, which leaves the largest bin five spare bits at the top;
    // qNoise records that shift in advance.
    fr->noiseNorm = leadingZeros(static_cast<uint32_t>(maxNoise));
    fr->qNoise = inst->lastNoiseQ + fr->noiseNorm - 5;
}

// Computes the gain as prior / (overdrive + prior) with the noise just updated, and stores it for
// this frame and for the next frame's SNRs.
void wienerGain(FixedNsInstance* inst, FixedNsFrame* fr)
{
    const int sh = inst->lastNoiseQ + 11 - fr->qMagn;
    for (int i = 0; i < inst->binCount; ++i) {
        int64_t m, nz;
        if (sh < 0) {
            m = fr->magn[i];
            nz = shl(fr->noise[i], -sh > 40 ? 40 : -sh);
        } else if (sh < 18) {
            m = static_cast<int64_t>(fr->magn[i]) << sh;
            nz = fr->noise[i];
        } else {
            m = static_cast<int64_t>(fr->magn[i]) << 17;
            nz = shr(fr->noise[i], sh - 17);
        }
        int64_t cur = 0;
        if (nz < m) {
            int64_t u = m - nz;
            int k = leadingZeros(satU32(u));
            k = k < 11 ? k : 11;
            u <<= k;
            const int64_t v = nz >> (11 - k);
            if (v > 0)
                u = u / (v + 1);
            cur = u < kSnrCap ? u : kSnrCap;
        }
        // prior is 0.98 of the previous SNR plus 0.02 of the current one, in Q22; den is Q8, so
        // the quotient is Q14. With both SNRs at 2048 and overdrive 256, g is 4194560 / 513 =
        // 8176, about one half.
        const int64_t prior = static_cast<int64_t>(fr->prevNearSnr[i]) * 2007 + cur * 41;
        const int64_t den = inst->overdrive + ((prior + 8192) >> 14);
        const int64_t g = ((den >> 1) + prior) / (den + 1);
        int64_t gain = g > 16384 ? 16384 : (g > inst->gainFloor ? g : inst->gainFloor);
        if (inst->frameIndex < kStartupFrames)
            gain = (gain * inst->frameIndex + static_cast<int64_t>(fr->startupGain[i]) *
                                                  (kStartupFrames - inst->frameIndex)) /
                   kStartupFrames;
        inst->binGain[i] = static_cast<uint16_t>(gain);
    }
}

}  // namespace

// Splits x into its leading bit position and the eight bits after it: 1536 gives 10 * 256 + 150 =
// 2710, or 10.59. Zero returns 0, the same as 1, so callers for whom that matters test for it
// first.
int32_t FixedNsEstimation_Log2Q8(uint32_t x)
{
    if (x == 0)
        return 0;
    const int lz = leadingZeros(x);
    return ((31 - lz) << 8) + tables().logFraction[((static_cast<uint64_t>(x) << lz) & 0x7FFFFFFF) >> 23];
}

void FixedNsEstimation_Init(FixedNsInstance* inst)
{
    const bool narrow = inst->sampleRate == 8000;
    for (int i = 0; i < 3 * 129; ++i) {
        inst->quantileLog[i] = 2048;
        inst->quantileDensity[i] = 153;
    }
    // Counters start at 66, 133 and 200, so the runs end about 67 frames apart rather than
    // together.
    for (int s = 0; s < 3; ++s)
        inst->quantileCounter[s] = static_cast<int16_t>((s + 1) * 200 / 3);
    std::memset(inst->quantileLevel, 0, sizeof(inst->quantileLevel));
    inst->noiseQ = 0;
    std::memset(inst->logLrtAvg, 0, sizeof(inst->logLrtAvg));
    inst->lrtThreshold = narrow ? 131072 : 212644;
    // This lies above the histogram range, so the first learning step, which runs before the
    // feature is computed, does not count it.
    inst->lrtFeature = inst->lrtThreshold;
    inst->lrtThresholdMax = narrow ? 262144 : 524288;
    inst->lrtThresholdMin = narrow ? 52429 : 104858;
    inst->flatThreshold = inst->flatFeature = 20480;
    inst->diffThreshold = inst->diffFeature = 50;
    inst->lrtWeight = 6;
    inst->flatWeight = 0;
    inst->diffWeight = 0;
    std::memset(inst->pauseMagn, 0, sizeof(inst->pauseMagn));
    inst->diffEnergyAccum = inst->avgMagnEnergy = inst->avgMagnEnergyAccum = 0;
    std::memset(inst->lrtHistogram, 0, sizeof(inst->lrtHistogram));
    std::memset(inst->flatHistogram, 0, sizeof(inst->flatHistogram));
    std::memset(inst->diffHistogram, 0, sizeof(inst->diffHistogram));
    inst->thresholdPeriod = 512;
    inst->thresholdCounter = 0;
    inst->whiteLevel = 0;
    inst->pinkNumerator = 0;
    inst->pinkExponent = 0;
    std::memset(inst->startupMagn, 0, sizeof(inst->startupMagn));
    std::memset(inst->lastNoise, 0, sizeof(inst->lastNoise));
    std::memset(inst->lastMagn, 0, sizeof(inst->lastMagn));
    inst->lastNoiseQ = inst->lastMagnQ = 0;
    inst->priorNoiseProb = 8192;
}

// Adds one frame to the start-up model: summed magnitudes, a white level, and a least-squares line
// through log2 magnitude against log2 bin index. shiftInit moves the older sums and shiftMagn the
// new frame into a common domain.
void FixedNsEstimation_Startup(FixedNsInstance* inst, const FixedNsFrame* fr, int netNorm, int shiftInit,
                               int shiftMagn)
{
    const Tables& t = tables();
    const int bins = inst->binCount;
    const int last = inst->halfFrameLen;
    for (int i = 0; i <= last; ++i)
        inst->startupMagn[i] = satU32((static_cast<int64_t>(inst->startupMagn[i]) >> shiftInit) +
                                      (fr->magn[i] >> shiftMagn));
    int64_t sumLog = 0, sumLogI = 0;
    for (int i = kStartBand; i <= last; ++i) {
        const int64_t l = FixedNsEstimation_Log2Q8(fr->magn[i]);
        sumLog += l;
        sumLogI += (t.logIndex[i] * l) >> 3;
    }
    inst->whiteLevel = satU32((static_cast<int64_t>(inst->whiteLevel) >> shiftInit) +
                              (((static_cast<int64_t>(inst->overdrive) * inst->frameMagnSum) >> (inst->fftStages + 8)) >>
                               shiftMagn));
    int64_t det = 18469, sLI = 22770, sLI2 = 16929;
    if (inst->sampleRate == 8000) {
        det = wrap16(169008 - (((bins - kStartBand) * 11054) >> 2));
        sLI = 9325;
        sLI2 = 5875;
    }
    // z brings sumLog to 16 bits. The same shift is applied to det and to one factor of s * tt,
    // not both, so it cancels in the quotients.
    int z = 16 - normInt32(sat32(sumLog));
    z = z < 0 ? 0 : z;
    const int64_t m16 = static_cast<uint16_t>(static_cast<uint64_t>((sumLog << 1) >> z) & 0xFFFF);
    int64_t tt = sumLogI >> 12;
    int64_t s = static_cast<uint16_t>((sLI << 1) & 0xFFFF);
    if (tt >= sLI)
        tt >>= z;
    else
        s >>= z;
    det >>= z;
    // The shift can reduce the determinant to zero; the frame then adds nothing to the line fit,
    // though its magnitudes and white level are already counted.
    if (det <= 0)
        return;
    const int64_t num = sLI2 * m16 - s * tt;
    int64_t level = num / det + static_cast<int64_t>(netNorm) * 2048;
    level = level < 0 ? 0 : level;
    inst->pinkNumerator = sat32(inst->pinkNumerator + level);
    // Only a falling spectrum contributes, with the exponent limited to 1.0 (16384 in Q14). If no
    // frame adds one, startupModel falls back to the white level.
    const int64_t e = sLI * m16 - (bins - kStartBand) * (sumLogI >> (z + 3));
    if (e > 0)
        inst->pinkExponent = sat32(inst->pinkExponent + clampTo(e / det, 0, 16384));
}

// The order matters: the SNRs need the quantile noise before noiseUpdate replaces it, the
// thresholds must be settled before the probability uses them, and the gain needs the updated
// noise.
void FixedNsEstimation_Estimate(FixedNsInstance* inst, FixedNsFrame* fr)
{
    flatness(inst, fr);
    quantileNoise(inst, fr);
    for (int i = 0; i < inst->binCount; ++i)
        fr->prevNoise[i] = inst->lastNoise[i] >> 11;
    if (inst->frameIndex < kStartupFrames)
        startupModel(inst, fr);
    // Until periodic learning takes over, the reference energy is the plain mean of the frames so
    // far.
    if (inst->frameIndex < kLongStartupFrames) {
        inst->avgMagnEnergyAccum = satU32(static_cast<int64_t>(inst->avgMagnEnergyAccum) +
                                          shr(inst->frameMagnEnergy, 2 * inst->normShift + inst->fftStages - 1));
        inst->avgMagnEnergy = inst->avgMagnEnergyAccum / static_cast<uint32_t>(inst->frameIndex + 1);
    }
    snrs(inst, fr);
    spectralDifference(inst, fr);
    thresholdLearning(inst);
    speechProbability(inst, fr);
    noiseUpdate(inst, fr);
    wienerGain(inst, fr);
}

// Must follow FixedNsEstimation_Estimate, whose noiseNorm and domains it consumes; the next
// frame's SNRs, noise recursion and pause rescaling depend on what is stored here.
void FixedNsEstimation_EndFrame(FixedNsInstance* inst, const FixedNsFrame* fr)
{
    // A run of all-zero noise raises the domain by 27 per frame; the bound only
    // keeps the counter finite, the values are zero there anyway.
    inst->lastNoiseQ = fr->qNoise > 1000 ? 1000 : fr->qNoise;
    inst->lastMagnQ = fr->qMagn;
    const int j = fr->noiseNorm;
    for (int i = 0; i < inst->binCount; ++i) {
        inst->lastNoise[i] = j < 6 ? fr->noise[i] >> (5 - j) : satU32(shl(fr->noise[i], j - 5));
        inst->lastMagn[i] = fr->magn[i];
    }
}

}  // namespace agc
}  // namespace vexal
