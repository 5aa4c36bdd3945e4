#pragma once

namespace vexal {
class ComplexMatrix;
}

namespace vexal {
namespace dr {

struct DRFilterPrivate;

// Per channel a multi-tap filter over blocks, one coefficient per tap and bin.
class DRFilter {
public:
    DRFilter(int numchs, int numbins, int flen);
    ~DRFilter();
    DRFilter(const DRFilter&) = delete;
    DRFilter& operator=(const DRFilter&) = delete;

    int numChannels() const;
    int numBins() const;
    // flen x numbins taps of channel m (tap t applies to the block t blocks old).
    ComplexMatrix* filter(int m);
    // Pushes blockin into the histories; blockout(c, f) = sum over t of
    // filter_c(t, f) history_c(t, f).
    void process(const ComplexMatrix* blockin, ComplexMatrix* blockout);

private:
    DRFilterPrivate* pp;
};

}  // namespace dr
}  // namespace vexal
