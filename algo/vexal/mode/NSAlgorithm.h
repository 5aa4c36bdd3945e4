#pragma once

#include <iosfwd>

namespace vexal {
struct Params;
class ComplexMatrix;
}

namespace vexal {
namespace mode {

class VADAlgorithm;
struct NSAlgorithmPrivate;

// Suppression stage: owns the member chosen by ns_algorithm and delays the
// reference spectra by refdelay blocks and the echo estimates by echodelay
// blocks, so that they line up with the signal it suppresses.
class NSAlgorithm {
public:
    NSAlgorithm(const Params* params, int numchs, int numbins, int refdelay, int echodelay, VADAlgorithm* vad);
    ~NSAlgorithm();
    NSAlgorithm(const NSAlgorithm&) = delete;
    NSAlgorithm& operator=(const NSAlgorithm&) = delete;

    int numChannels() const;
    int numRefs() const;
    int numBins() const;
    int delay() const;
    void lock(int n, const float* kwlen);
    void unlock(int n);
    // nearend numchs x numbins (in place), ref numrefs x numbins or null, echo
    // nummics x numbins.
    void process(ComplexMatrix* nearend, const ComplexMatrix* ref, const ComplexMatrix* echo);
    // The references pushed refdelay blocks ago (null without references) and
    // the echo estimates pushed echodelay blocks ago; valid until the next process.
    ComplexMatrix* delayedRefs();
    ComplexMatrix* delayedEcho();
    void save(std::ostream& out) const;
    void load(std::istream& in);

private:
    NSAlgorithmPrivate* pp;
};

}  // namespace mode
}  // namespace vexal
