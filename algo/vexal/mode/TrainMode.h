#pragma once

#include "vexal/mode/ModeInterface.h"

namespace vexal {
struct Params;
class ComplexMatrix;
class Matrix;
class Vector;
namespace aec {
class TDE;
}
namespace transform {
class PPFBankAnalyzer;
}
namespace mode {

class Decimator;
class Feature;
class HPF;

// Mode 6: every block decimated, high-passed, optionally aligned, analysed and
// turned by one feature extractor (train_feature) into an output block.
class TrainMode : public ModeInterface {
public:
    // params is the engine's record and must outlive the mode; pilots may be null.
    TrainMode(const Params* params, Vector* pilots);
    ~TrainMode() override;
    TrainMode(const TrainMode&) = delete;
    TrainMode& operator=(const TrainMode&) = delete;

    int numMics() const override;
    int numRefs() const override;
    int numOuts() const override;
    int inputBlockSize() const override;
    int outputBlockSize() const override;
    int delay() const override;
    void lock(int n, const float* kwlen) override;
    void unlock(int n) override;
    float look(int n) override;
    void setLook(int n, float azimuth) override;
    void process(float* block, float* out) override;
    float doa(int n) override;
    void resetDoa() override;
    float volume(int n) override;
    float prob(int n) override;
    void save(std::ostream& out) override;
    void load(std::istream& in) override;

    ComplexMatrix* complexOutput();
    Matrix* realOutput();

private:
    void release();

    const Params* params;
    Decimator* decimator = nullptr;
    HPF* hpf = nullptr;
    aec::TDE* tde = nullptr;
    transform::PPFBankAnalyzer* analyzer = nullptr;
    Feature* feature = nullptr;
    ComplexMatrix* spectra = nullptr;
};

}  // namespace mode
}  // namespace vexal
