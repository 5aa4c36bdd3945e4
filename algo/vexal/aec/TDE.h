#pragma once

namespace vexal {
namespace aec {

struct TDEPrivate;

// Lines the reference channels up with the microphones on interleaved 16 kHz
// blocks (nummics microphone samples, then numrefs reference samples per frame).
// With a non-zero refoffset it only delays one side by that offset; otherwise it
// estimates the lag between the microphone sum and the reference sum once per
// analysis hop and delays the references (or the microphones) so that the
// references lead their echo by 20 samples.
class TDE {
public:
    // Sizes in samples. maxoffset < 1 selects the long default analysis.
    // A negative refoffset delays the references, a positive one the microphones.
    TDE(int nummics, int numrefs, int blocksize, int maxoffset, int refoffset);
    ~TDE();
    TDE(const TDE&) = delete;
    TDE& operator=(const TDE&) = delete;

    // One block of blocksize frames; out may be in.
    void process(const float* in, float* out);

    int fftSize() const;
    int hopSize() const;
    // The offset in force, in samples (before the 20-sample margin).
    float offset() const;

    // Splits numbins over a hop of blocksPerHop blocks, none in the first and
    // the last block; blocksPerHop >= 3.
    static void bandSizes(int numbins, int blocksPerHop, int* bands);

private:
    void applyOffset();
    float estimateLag();

    TDEPrivate* pp;
};

}  // namespace aec
}  // namespace vexal
