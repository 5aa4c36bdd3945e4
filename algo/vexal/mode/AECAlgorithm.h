/*
 * Declares a holder that hides the chosen echo canceller behind a private struct, so users need
 * none of the canceller headers.
 */
#pragma once

#include <iosfwd>

namespace vexal {
struct Params;
class ComplexMatrix;
}

namespace vexal {
namespace mode {

struct AECAlgorithmPrivate;

// Echo-cancellation stage: owns the member chosen by aec_algorithm.
class AECAlgorithm {
public:
    // Raises an error for a non-positive mic count or, when references exist, an unsupported
    // algorithm.
    AECAlgorithm(const Params* params, int numbins);
    ~AECAlgorithm();
    AECAlgorithm(const AECAlgorithm&) = delete;
    AECAlgorithm& operator=(const AECAlgorithm&) = delete;

    int numMics() const;
    int numRefs() const;
    int numBins() const;
    int delay() const;
    void process(const ComplexMatrix* mic, const ComplexMatrix* ref, ComplexMatrix* nearend, ComplexMatrix* echo);
    void save(std::ostream& out) const;
    void load(std::istream& in);

private:
    AECAlgorithmPrivate* pp;
};

}  // namespace mode
}  // namespace vexal
