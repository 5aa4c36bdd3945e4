/*
 * Declares a holder that keeps the chosen dereverberation member behind a private struct and
 * forwards to it.
 */
#pragma once

#include <iosfwd>

namespace vexal {
struct Params;
class ComplexMatrix;
}

namespace vexal {
namespace mode {

struct DRAlgorithmPrivate;

// Dereverberation stage: owns the member chosen by dr_algorithm.
class DRAlgorithm {
public:
    DRAlgorithm(const Params* params, int numbins);
    ~DRAlgorithm();
    DRAlgorithm(const DRAlgorithm&) = delete;
    DRAlgorithm& operator=(const DRAlgorithm&) = delete;

    int numChannels() const;
    int numBins() const;
    int delay() const;
    // Overwrites data with the result, so a caller who still needs the input must copy it
    // beforehand.
    void process(ComplexMatrix* data);
    void save(std::ostream& out) const;
    void load(std::istream& in);

private:
    DRAlgorithmPrivate* pp;
};

}  // namespace mode
}  // namespace vexal
