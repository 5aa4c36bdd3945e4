#pragma once

#include <iosfwd>

namespace vexal {
struct Params;
class ComplexMatrix;
class ComplexTensor3;
}

namespace vexal {
namespace mode {

class VADAlgorithm;
struct BFAlgorithmPrivate;

// Beamforming stage: owns the member chosen by bf_algorithm; its bin count is the
// VAD holder's. The VAD holder must outlive it.
class BFAlgorithm {
public:
    BFAlgorithm(const Params* params, VADAlgorithm* vad);
    ~BFAlgorithm();
    BFAlgorithm(const BFAlgorithm&) = delete;
    BFAlgorithm& operator=(const BFAlgorithm&) = delete;

    int numMics() const;
    int numOuts() const;
    int numBins() const;
    int delay() const;
    void lock(int n, const float* kwlen);
    void unlock(int n);
    float look(int n) const;
    void setLook(int n, float azimuth);
    void process(const ComplexMatrix* in, ComplexMatrix* out);
    ComplexTensor3* sslData();
    void save(std::ostream& out) const;
    void load(std::istream& in);

private:
    BFAlgorithmPrivate* pp;
};

}  // namespace mode
}  // namespace vexal
