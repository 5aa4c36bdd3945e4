#pragma once

#include <iosfwd>

namespace vexal {
struct Params;
class ComplexMatrix;
class Vector;
}

namespace vexal {
namespace mode {

struct VADAlgorithmPrivate;

// Voice-activity stage: owns the member chosen by vad_algorithm and averages
// its per-bin speech probability.
class VADAlgorithm {
public:
    // pilots: one value per pilot channel, or null when the engine has none.
    VADAlgorithm(const Params* params, int numbins, Vector* pilots);
    ~VADAlgorithm();
    VADAlgorithm(const VADAlgorithm&) = delete;
    VADAlgorithm& operator=(const VADAlgorithm&) = delete;

    int numMics() const;
    int numOuts() const;
    int numBins() const;
    int delay() const;
    float look(int n) const;
    void setLook(int n, float azimuth);
    void lock(int n, const float* kwlen);
    void unlock(int n);
    void process(const ComplexMatrix* data);
    float binProb(int n, int bin) const;
    // Mean of binProb over all bins for output n.
    float prob(int n) const;
    void save(std::ostream& out) const;
    void load(std::istream& in);

private:
    VADAlgorithmPrivate* pp;
};

}  // namespace mode
}  // namespace vexal
