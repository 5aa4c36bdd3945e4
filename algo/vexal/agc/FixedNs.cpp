/*
 * Suppresses noise in 16-bit blocks of 80 samples at 8 kHz and 160 per band at higher rates.
 * FixedNs_Process keeps a fixed order: analysis windows the newest frame and transforms it, the
 * estimation functions work on that spectrum, and synthesis applies the bin gains and overlap-adds
 * the result. Bands above the low one skip the transform and share one gain from upperBands. State
 * between blocks lives in the instance, which needs FixedNs_Create and then FixedNs_Init. An
 * all-zero frame skips the estimation and only drains the overlap.
 */
#include "vexal/agc/FixedNs.h"

#include "vexal/agc/FixedMath.h"
#include "vexal/agc/FixedNsEstimation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vexal {
namespace agc {

namespace {

struct NsTables {
    int16_t window128[128];
    int16_t window256[256];
    int16_t boost[192];
    int16_t pause[3][64];

    // Rises as a quarter sine over l samples, stays at 16384 (1.0) and falls the same way. The
    // window is applied in analysis and again in synthesis, and the squares of an overlapping fall
    // and rise add up to 1, so overlap-add keeps the level. With 128 and 80, l is 48 and w[24] is
    // 11585.
    static void makeWindow(int16_t* w, int frameLen, int blockLen)
    {
        const int l = frameLen - blockLen;
        for (int k = 0; k < frameLen; ++k) {
            if (k <= l)
                w[k] = static_cast<int16_t>(std::lround(16384.0 * std::sin(M_PI * k / (2.0 * l))));
            else if (k <= blockLen)
                w[k] = 16384;
            else
                w[k] = static_cast<int16_t>(std::lround(16384.0 * std::sin(M_PI * (frameLen - k) / (2.0 * l))));
        }
    }

    NsTables()
    {
        makeWindow(window128, 128, 80);
        makeWindow(window256, 256, 160);
        // r is an energy ratio in Q8 and the factors are in Q13. r = 144 gives g = 0.75 and f =
        // 1.325, stored as 10854; the cap keeps g * f from passing 1, so r = 256 stores 8192.
        for (int r = 65; r <= 256; ++r) {
            const double g = std::sqrt(r / 256.0);
            double f = 1.0 + 1.3 * (g - 0.5);
            if (g * f > 1.0)
                f = 1.0 / g;
            boost[r - 65] = static_cast<int16_t>(std::trunc(8192.0 * f));
        }
        // These match the gainFloor values of policies 1 to 3 in kPolicies (4096, 2048 and 1475 in
        // Q14), so change the two together.
        const double bounds[3] = {0.25, 0.125, 0.09};
        for (int t = 0; t < 3; ++t)
            for (int r = 0; r < 64; ++r) {
                double g = std::sqrt(r / 256.0);
                g = g > bounds[t] ? g : bounds[t];
                pause[t][r] = static_cast<int16_t>(std::trunc(8192.0 * (1.0 - 0.3 * (0.5 - g))));
            }
    }
};

const NsTables& nsTables()
{
    static const NsTables t;
    return t;
}

struct PolicyRow {
    uint16_t overdrive;
    uint16_t gainFloor;
    int32_t compensate;
};

const PolicyRow kPolicies[4] = {{256, 8192, 0}, {256, 4096, 1}, {282, 2048, 1}, {320, 1475, 1}};

bool supportedRate(uint32_t fs)
{
    return fs == 8000 || fs == 16000 || fs == 32000 || fs == 48000;
}

void analysis(FixedNsInstance* inst, FixedNsFrame* fr, const int16_t* in)
{
    const int n = inst->frameLen;
    const int block = inst->blockLen;
    std::memmove(inst->inputHistory, inst->inputHistory + block, sizeof(int16_t) * static_cast<size_t>(n - block));
    std::memcpy(inst->inputHistory + n - block, in, sizeof(int16_t) * static_cast<size_t>(block));
    int16_t win[256];
    for (int i = 0; i < n; ++i)
        win[i] = static_cast<int16_t>((static_cast<int32_t>(inst->analysisWindow[i]) * inst->inputHistory[i] + 8192) >> 14);
    int shift = 0;
    inst->inputEnergy = energyInt16(win, n, &shift);
    inst->inputEnergyShift = shift;
    inst->silentFrame = 0;
    const int16_t m = maxAbsInt16(win, static_cast<int16_t>(n));
    inst->normShift = normInt16(m);
    // Returning here leaves the frame's magnitudes unset, so later stages test silentFrame before
    // reading them.
    if (m == 0) {
        inst->silentFrame = 1;
        return;
    }
    const int netNorm = inst->fftStages - inst->normShift;
    // minNormShift keeps the smallest shift met, a common scale for frames of different level.
    // From 15, a frame with shift 5 gives shiftInit 10 and lowers the minimum to 5; a following
    // frame with shift 7 gives shiftMagn 2 instead.
    const int s = inst->normShift - inst->minNormShift;
    const int shiftInit = s < 0 ? -s : 0;
    inst->minNormShift -= shiftInit;
    const int shiftMagn = s > 0 ? s : 0;

    int16_t realImag[512];
    for (int i = 0; i < n; ++i) {
        realImag[2 * i] = wrap16(static_cast<int32_t>(win[i]) * (1 << inst->normShift));
        realImag[2 * i + 1] = 0;
    }
    bitReverseInt16(realImag, inst->fftStages);
    fftInt16(realImag, inst->fftStages, 1);

    const int half = inst->halfFrameLen;
    inst->spectrumRe[0] = realImag[0];
    inst->spectrumIm[0] = 0;
    inst->spectrumRe[half] = realImag[n];
    inst->spectrumIm[half] = 0;
    const int32_t a0 = realImag[0] < 0 ? -realImag[0] : realImag[0];
    const int32_t an = realImag[n] < 0 ? -realImag[n] : realImag[n];
    uint64_t energy = static_cast<uint64_t>(a0) * a0 + static_cast<uint64_t>(an) * an;
    fr->magn[0] = static_cast<uint16_t>(a0);
    fr->magn[half] = static_cast<uint16_t>(an);
    uint64_t sum = static_cast<uint64_t>(a0) + an;
    for (int i = 1; i < half; ++i) {
        inst->spectrumRe[i] = realImag[2 * i];
        // The sign is flipped here and flipped back in synthesis, so the stored imaginary part is
        // the negative of the transform's.
        inst->spectrumIm[i] = wrap16(-static_cast<int32_t>(realImag[2 * i + 1]));
        const int64_t re = inst->spectrumRe[i], im = inst->spectrumIm[i];
        const int64_t p = re * re + im * im;
        energy += static_cast<uint64_t>(p);
        // Two components of -32768 make 2^31, one more than int32_t holds, hence the saturation.
        fr->magn[i] = static_cast<uint16_t>(sqrtInt32(sat32(p)));
        sum += fr->magn[i];
    }
    inst->frameMagnEnergy = satU32(static_cast<int64_t>(energy > INT64_MAX ? INT64_MAX : energy));
    inst->frameMagnSum = satU32(static_cast<int64_t>(sum));
    // frameIndex is raised only after analysis, so this still sees the number from before this
    // frame, -1 at the first.
    if (inst->frameIndex < 50)
        FixedNsEstimation_Startup(inst, fr, netNorm, shiftInit, shiftMagn);
}

void emitOverlap(FixedNsInstance* inst, int16_t* out)
{
    const int n = inst->frameLen;
    const int block = inst->blockLen;
    std::memcpy(out, inst->outputOverlap, sizeof(int16_t) * static_cast<size_t>(block));
    std::memmove(inst->outputOverlap, inst->outputOverlap + block, sizeof(int16_t) * static_cast<size_t>(n - block));
    // The next frame adds into this tail; left uncleared, stale samples would mix into it.
    std::memset(inst->outputOverlap + n - block, 0, sizeof(int16_t) * static_cast<size_t>(block));
}

int32_t compensationFactor(const FixedNsInstance* inst, const int16_t* time)
{
    if (inst->compensate != 1 || inst->frameIndex <= 200 || inst->inputEnergy <= 0)
        return 8192;
    int k = 0;
    int64_t e = energyInt16(time, inst->frameLen, &k);
    int64_t inputEnergy = inst->inputEnergy;
    // The ratio is wanted in Q8, but both energies carry their own down-shift. The output energy
    // is scaled up if its top bits are free, otherwise the input energy is scaled down. Energies
    // of 1000 and 4000 without shifts give 256000 / 4000, so r is 64.
    if (k == 0 && (e & 0x7F800000) == 0)
        e = shiftBy(e, 8 - inst->inputEnergyShift);
    else
        inputEnergy = shr(inputEnergy, 8 + k - inst->inputEnergyShift);
    if (inputEnergy <= 0)
        return 8192;
    const int64_t r = wrap16((e + inputEnergy / 2) / inputEnergy);
    const NsTables& t = nsTables();
    // r = 64, a quarter of the energy, uses neither table, as both formulas give 1.0 there; ratios
    // of 256 and above also stay at 1.0.
    const int64_t b1 = (r >= 65 && r <= 255) ? t.boost[r - 65] : 8192;
    const int64_t b2 = (r >= 0 && r < 64) ? inst->compensationTable[r] : 8192;
    const int64_t prob = inst->priorNoiseProb;
    // Blends the two factors by a Q14 probability: r = 144 with prob = 4096 gives 8140 + 2048 =
    // 10188, a gain of about 1.24.
    return static_cast<int32_t>((((16384 - prob) * b1) >> 14) + ((prob * b2) >> 14));
}

void synthesis(FixedNsInstance* inst, int16_t* out)
{
    const int n = inst->frameLen;
    const int half = inst->halfFrameLen;
    if (inst->silentFrame) {
        emitOverlap(inst, out);
        return;
    }
    for (int i = 0; i < inst->binCount; ++i) {
        inst->spectrumRe[i] = wrap16((static_cast<int32_t>(inst->spectrumRe[i]) * inst->binGain[i]) >> 14);
        inst->spectrumIm[i] = wrap16((static_cast<int32_t>(inst->spectrumIm[i]) * inst->binGain[i]) >> 14);
    }
    if (inst->dereverbOn == 1) {
        const int16_t* g = inst->dereverb.smoothedGain;
        for (int i = 0; i < inst->binCount; ++i) {
            inst->spectrumRe[i] = wrap16((static_cast<int32_t>(inst->spectrumRe[i]) * g[i]) >> 15);
            inst->spectrumIm[i] = wrap16((static_cast<int32_t>(inst->spectrumIm[i]) * g[i]) >> 15);
        }
    }
    int16_t realImag[512];
    realImag[0] = inst->spectrumRe[0];
    realImag[1] = wrap16(-static_cast<int32_t>(inst->spectrumIm[0]));
    for (int i = 1; i < half; ++i) {
        realImag[2 * i] = inst->spectrumRe[i];
        realImag[2 * i + 1] = wrap16(-static_cast<int32_t>(inst->spectrumIm[i]));
        realImag[2 * (n - i)] = inst->spectrumRe[i];
        realImag[2 * (n - i) + 1] = inst->spectrumIm[i];
    }
    realImag[2 * half] = inst->spectrumRe[half];
    realImag[2 * half + 1] = wrap16(-static_cast<int32_t>(inst->spectrumIm[half]));
    bitReverseInt16(realImag, inst->fftStages);
    const int s = ifftInt16(realImag, inst->fftStages, 1);
    // The forward transform already divided by n, so only the inverse's block scaling s and the
    // analysis normalisation remain to undo. From here on spectrumRe holds frameLen time samples,
    // no longer the spectrum.
    for (int i = 0; i < n; ++i)
        inst->spectrumRe[i] = sat16(shiftBy(realImag[2 * i], s - inst->normShift));
    // Measured before the second window, because inputEnergy was also taken after just one.
    const int64_t c = compensationFactor(inst, inst->spectrumRe);
    for (int i = 0; i < n; ++i) {
        const int64_t t = (static_cast<int64_t>(inst->analysisWindow[i]) * inst->spectrumRe[i] + 8192) >> 14;
        const int16_t o = sat16((t * c + 4096) >> 13);
        inst->outputOverlap[i] = addSatInt16(inst->outputOverlap[i], o);
    }
    emitOverlap(inst, out);
}

void upperBands(FixedNsInstance* inst, const FixedNsFrame* fr, const int16_t* in, int16_t* out)
{
    const int n = inst->frameLen;
    const int block = inst->blockLen;
    const int lines = inst->sampleRate == 48000 ? 2 : 1;
    for (int b = 0; b < lines; ++b) {
        int16_t* line = inst->highBandHistory[b];
        // Output is read from the start of the history, so the upper bands lag by n - block
        // samples, 96 here, just as the overlap-add delays the low band. At 48 kHz the two bands
        // are interleaved sample by sample.
        std::memmove(line, line + block, sizeof(int16_t) * static_cast<size_t>(n - block));
        for (int i = 0; i < block; ++i)
            line[n - block + i] = in[lines * i + b];
    }
    int64_t h = 16384;
    if (!inst->silentFrame) {
        const int half = inst->halfFrameLen;
        int64_t p = 0, g = 0;
        for (int i = half - half / 4; i < half; ++i) {
            p += fr->nonSpeechProb[i];
            g += inst->binGain[i];
        }
        p = wrap16(p);
        const int64_t pS = 4096 - (p >> (inst->fftStages - 7));
        const int64_t gA = g >> (inst->fftStages - 3);
        const int64_t gM = pS < 3607 ? pS : 3607;
        // gA is the mean gain of the low band's top quarter of bins and weighs one half when pS is
        // below 2048, otherwise three quarters. With gA = 12000 and pS = 3072, h is 9000 + 3072 =
        // 12072, which is then held between gainFloor and 16384.
        h = pS < 2048 ? (gA >> 1) + 2 * gM : ((3 * gA) >> 2) + gM;
        h = h > 16384 ? 16384 : (h > inst->gainFloor ? h : inst->gainFloor);
    }
    for (int b = 0; b < lines; ++b) {
        const int16_t* line = inst->highBandHistory[b];
        for (int i = 0; i < block; ++i)
            out[lines * i + b] = inst->silentFrame ? line[i] : wrap16((h * line[i]) >> 14);
    }
}

}  // namespace

const int16_t* FixedNs_Window(int frameLen)
{
    return frameLen == 128 ? nsTables().window128 : nsTables().window256;
}

const int16_t* FixedNs_BoostTable()
{
    return nsTables().boost;
}

const int16_t* FixedNs_PauseTable(int policy)
{
    return policy >= 1 && policy <= 3 ? nsTables().pause[policy - 1] : nullptr;
}

int FixedNs_Create(FixedNsInstance** instance)
{
    if (!instance)
        return -1;
    *instance = static_cast<FixedNsInstance*>(std::calloc(1, sizeof(FixedNsInstance)));
    return *instance ? 0 : -1;
}

int FixedNs_Free(FixedNsInstance* instance)
{
    if (!instance)
        return 0;
    LateReverb_Free(&instance->dereverb);
    std::free(instance);
    return 0;
}

int FixedNs_Init(FixedNsInstance* inst, uint32_t sampleRate)
{
    if (!inst || !supportedRate(sampleRate))
        return -1;
    // Cleared first and set last, so a failure in LateReverb_Init leaves an instance that
    // FixedNs_Process refuses.
    inst->initialized = 0;
    inst->sampleRate = sampleRate;
    const bool narrow = sampleRate == 8000;
    inst->blockLen = narrow ? 80 : 160;
    inst->frameLen = static_cast<int16_t>(narrow ? 128 : 256);
    inst->fftStages = narrow ? 7 : 8;
    inst->analysisWindow = FixedNs_Window(inst->frameLen);
    inst->halfFrameLen = inst->frameLen / 2;
    inst->binCount = inst->halfFrameLen + 1;
    std::memset(inst->inputHistory, 0, sizeof(inst->inputHistory));
    std::memset(inst->outputOverlap, 0, sizeof(inst->outputOverlap));
    std::memset(inst->highBandHistory, 0, sizeof(inst->highBandHistory));
    for (int i = 0; i < 129; ++i)
        inst->binGain[i] = 16384;
    FixedNsEstimation_Init(inst);
    inst->frameIndex = -1;
    // One above 14, the largest shift normInt16 gives for a positive peak, so the first non-silent
    // frame sets the minimum.
    inst->minNormShift = 15;
    inst->silentFrame = 0;
    inst->inputEnergy = 0;
    inst->inputEnergyShift = 0;
    inst->normShift = 0;
    std::memset(inst->spectrumRe, 0, sizeof(inst->spectrumRe));
    std::memset(inst->spectrumIm, 0, sizeof(inst->spectrumIm));
    inst->frameMagnEnergy = 0;
    inst->frameMagnSum = 0;
    inst->policy = 0;
    FixedNs_SetPolicy(inst, 0);
    inst->dereverbOn = 0;
    if (!LateReverb_Init(&inst->dereverb, inst->binCount, static_cast<int>(sampleRate))) {
        LateReverb_Free(&inst->dereverb);
        return -1;
    }
    inst->initialized = 1;
    return 0;
}

int FixedNs_SetPolicy(FixedNsInstance* inst, int policy)
{
    if (!inst || policy < 0 || policy > 3)
        return -1;
    inst->policy = policy;
    inst->overdrive = kPolicies[policy].overdrive;
    inst->gainFloor = kPolicies[policy].gainFloor;
    inst->compensate = kPolicies[policy].compensate;
    // Policy 0 leaves the old table pointer in place; compensate is then 0 and compensationFactor
    // returns before reading it.
    if (policy > 0)
        inst->compensationTable = FixedNs_PauseTable(policy);
    return 0;
}

int FixedNs_SetDereverb(FixedNsInstance* inst, int on)
{
    if (!inst || (on != 0 && on != 1))
        return -1;
    inst->dereverbOn = on;
    return 0;
}

int FixedNs_Process(FixedNsInstance* inst, const int16_t* lowIn, const int16_t* highIn, int16_t* lowOut,
                    int16_t* highOut)
{
    if (!inst || inst->initialized != 1 || !lowIn || !lowOut)
        return -1;
    const bool split = inst->sampleRate == 32000 || inst->sampleRate == 48000;
    if (split && (!highIn || !highOut))
        return -1;
    FixedNsFrame frame;
    analysis(inst, &frame, lowIn);
    if (!inst->silentFrame) {
        inst->frameIndex += 1;
        // Magnitudes carry the factor 2^normShift from analysis and the division by the frame
        // length from the transform: normShift 3 with 8 stages gives -5, a scale of 1/32.
        frame.qMagn = inst->normShift - inst->fftStages;
        FixedNsEstimation_Estimate(inst, &frame);
        if (inst->dereverbOn != 0)
            LateReverb_Process(frame.magn, &inst->dereverb, frame.qMagn);
        FixedNsEstimation_EndFrame(inst, &frame);
    }
    synthesis(inst, lowOut);
    if (split)
        upperBands(inst, &frame, highIn, highOut);
    return 0;
}

}  // namespace agc
}  // namespace vexal
