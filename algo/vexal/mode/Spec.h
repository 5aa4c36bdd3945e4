#pragma once

#include "vexal/mode/Feature.h"

namespace vexal {
struct Params;
namespace mode {

// Features 0 to 3: scaled power or log-power spectra of every input channel.
class Spec : public Feature {
public:
    // params is borrowed and must outlive the feature.
    Spec(const Params* params, int numBins);
    ~Spec() override;
    Spec(const Spec&) = delete;
    Spec& operator=(const Spec&) = delete;

    int numMics() const override;
    int numRefs() const override;
    int numOuts() const override;
    int numBins() const override;
    int outputBlockSize() const override;
    int delay() const override;
    void extract(const ComplexMatrix* datain, float* out) override;
    ComplexMatrix* complexOutput() override;
    Matrix* realOutput() override;

private:
    const Params* params;
    int numbins;
    ComplexMatrix* scaledSpectrum;
    Matrix* featureValues;
};

}  // namespace mode
}  // namespace vexal
