#pragma once

namespace vexal {

class ComplexMatrix;

namespace transform {

struct BlockMixerPrivate;

// Per-bin multichannel FIR over sequences of subband blocks: numins inputs
// into numouts outputs with a filter of flen blocks per bin and pair.
class BlockMixer {
public:
    BlockMixer(int numins, int numouts, int numbins, int flen);
    ~BlockMixer();
    BlockMixer(const BlockMixer&) = delete;
    BlockMixer& operator=(const BlockMixer&) = delete;

    int numIns() const;
    int numOuts() const;
    int numBins() const;
    int filterLength() const;
    // The filter from input n to output m, element (tap, bin); written by the caller.
    ComplexMatrix* filter(int m, int n);
    // Pushes blockin (numins x numbins) into the histories and writes
    // blockout (numouts x numbins).
    void mix(const ComplexMatrix* blockin, ComplexMatrix* blockout);

private:
    BlockMixerPrivate* pp;
};

}  // namespace transform
}  // namespace vexal
