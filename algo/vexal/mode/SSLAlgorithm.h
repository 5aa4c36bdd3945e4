#pragma once

namespace vexal {
struct Params;
class ComplexMatrix;
}

namespace vexal {
namespace mode {

class VADAlgorithm;
class BFAlgorithm;
struct SSLAlgorithmPrivate;

// Localisation stage: owns the member chosen by ssl_algorithm and asks it for
// each output's direction at most once per block. The VAD and beamformer holders
// must outlive it.
class SSLAlgorithm {
public:
    SSLAlgorithm(const Params* params, VADAlgorithm* vad, BFAlgorithm* bf);
    ~SSLAlgorithm();
    SSLAlgorithm(const SSLAlgorithm&) = delete;
    SSLAlgorithm& operator=(const SSLAlgorithm&) = delete;

    void process(const ComplexMatrix* data);
    // Degrees; 0 before the first block.
    float doa(int n);
    void resetDoa();

private:
    SSLAlgorithmPrivate* pp;
};

}  // namespace mode
}  // namespace vexal
