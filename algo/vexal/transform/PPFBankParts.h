#pragma once

namespace vexal {
class Matrix;
class Vector;
namespace transform {

class FFT_kissfft;

// What the polyphase analysis and synthesis banks both hold, built and freed
// alike: sizes, the transform, the per-channel emphasis state, the K prototype
// segments, the ring of K blocks and the shared views.
struct PPFBankParts {
    int numchs;
    int blocksize;
    int numbins;
    int K;
    FFT_kissfft* fft;      // null for the 160-sample hop
    Vector* state;         // last sample per channel
    Vector** segments;     // K pieces of the prototype
    Matrix** history;      // ring of K blocks
    Matrix* interleaved;   // one block in the channel-interleaved calls
    Vector* rowView;
    Vector* halfView[2];
};

// Builds the parts for a window type; the segments hold the prototype
// time-reversed (analysis) or as stored (synthesis).
void buildPPFBankParts(PPFBankParts& p, int numchs, int type, bool timeReversed);
void freePPFBankParts(PPFBankParts& p);

}  // namespace transform
}  // namespace vexal
