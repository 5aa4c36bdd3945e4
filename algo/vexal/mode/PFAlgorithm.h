#pragma once

#include <iosfwd>

namespace vexal {
struct Params;
class ComplexMatrix;
}

namespace vexal {
namespace mode {

class VADAlgorithm;
struct PFAlgorithmPrivate;

// Post-filter stage: owns the member chosen by pf_algorithm; its bin count is the
// VAD holder's. The record and the VAD holder must outlive it.
class PFAlgorithm {
public:
    PFAlgorithm(const Params* params, VADAlgorithm* vad);
    ~PFAlgorithm();
    PFAlgorithm(const PFAlgorithm&) = delete;
    PFAlgorithm& operator=(const PFAlgorithm&) = delete;

    int numChannels() const;
    int delay() const;
    void process(ComplexMatrix* data);
    void lock(int n, const float* kwlen);
    void unlock(int n);
    void save(std::ostream& out) const;
    void load(std::istream& in);

private:
    PFAlgorithmPrivate* pp;
};

}  // namespace mode
}  // namespace vexal
