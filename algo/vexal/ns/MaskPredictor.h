#pragma once

namespace vexal {
class Vector;
}

namespace vexal {
namespace ns {

struct MaskPredictorPrivate;

// Per-bin speech mask of one channel for the mask-model stages. It holds no
// model: the four model file names are formed from the folder and nothing is
// opened; the mask is 160 zeros, whatever is fed.
class MaskPredictor {
public:
    MaskPredictor(const char* modelBase, int numInputs, int numOutputs, const char* name, int contextBlocks);
    ~MaskPredictor();
    MaskPredictor(const MaskPredictor&) = delete;
    MaskPredictor& operator=(const MaskPredictor&) = delete;

    int inputDimension() const;
    int outputDimension() const;
    int delayBlocks() const;
    void feed(const float* features);
    float maskAt(int bin) const;
    Vector* mask();

private:
    MaskPredictorPrivate* pp;
};

}  // namespace ns
}  // namespace vexal
