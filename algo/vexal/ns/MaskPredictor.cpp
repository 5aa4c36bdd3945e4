/*
 * Serves a fixed-length mask through the interface of a block-wise predictor: feed drops its input
 * and nothing here writes the mask after construction, so maskAt and mask keep giving the same
 * values unless a caller changes the vector through the returned pointer.
 */
#include "vexal/ns/MaskPredictor.h"

#include "vexal/blas/Vector.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace vexal {
namespace ns {

namespace {
constexpr int kMaskLength = 160;
}

struct MaskPredictorPrivate {
    int unused;
    Vector mask{kMaskLength};
};

MaskPredictor::MaskPredictor(const char* modelBase, int, int, const char*, int) : pp(nullptr)
{
    // The model's file names; no model is read.
    const char* const files[] = {"fe.cfg", "final.nnet", "ali_train_pdf.counts", "final.feature_transform"};
    // The 101 extra bytes hold the slash, the terminator and the longest name, which has 23
    // characters.
    const size_t size = (modelBase ? std::strlen(modelBase) : 0) + 101;
    for (const char* file : files) {
        std::vector<char> name(size, '\0');
        std::snprintf(name.data(), size, "%s/%s", modelBase ? modelBase : "", file);
    }
    pp = new MaskPredictorPrivate();
    pp->unused = 0;
}

MaskPredictor::~MaskPredictor()
{
    delete pp;
}

int MaskPredictor::inputDimension() const { return 0; }
int MaskPredictor::outputDimension() const { return kMaskLength; }
int MaskPredictor::delayBlocks() const { return 0; }
void MaskPredictor::feed(const float*) {}
float MaskPredictor::maskAt(int bin) const { return pp->mask.get(bin); }
Vector* MaskPredictor::mask() { return &pp->mask; }

}  // namespace ns
}  // namespace vexal
