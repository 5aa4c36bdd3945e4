// Fixed beamformer files: the table is read or refused; a table that is read
// steers finite input to finite output.
#include "FuzzFile.h"
#include "vexal/bf/Fixed.h"
#include "vexal/blas/ComplexMatrix.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

int32_t headerInt(const uint8_t* data, size_t size, size_t at)
{
    int32_t v = 0;
    if (size >= at + 4)
        std::memcpy(&v, data + at, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzing::ScratchFile file("vexal-fixed");
    // Shapes come from the file's own header when small, so the table can match.
    const int32_t bins = headerInt(data, size, 4);
    const int32_t mics = headerInt(data, size, 8);
    const int numbins = bins >= 1 && bins <= 1024 ? bins : 4;
    const int nummics = mics >= 1 && mics <= 16 ? mics : 2;
    const int numouts = size % 2 ? 0 : 3;
    const char* path = file.write(data, size);
    try {
        vexal::bf::Fixed fixed(nummics, numouts, numbins, path);
        vexal::ComplexMatrix in(nummics, numbins);
        vexal::ComplexMatrix out(fixed.numOuts(), numbins);
        for (int m = 0; m < nummics; ++m)
            for (int k = 0; k < numbins; ++k)
                in.data()[m][k] = vexal::Complex{1e-20f, -1e-20f};  // no finite weight overflows on it
        for (float azimuth : {0.0f, 90.0f, -170.0f, 359.9f})
            fixed.setLook(0, azimuth);
        fixed.process(&in, &out);
        for (int o = 0; o < fixed.numOuts(); ++o) {
            if (!std::isfinite(fixed.look(o)))
                std::abort();
            for (int k = 0; k < numbins; ++k)
                if (!std::isfinite(out.data()[o][k].re) || !std::isfinite(out.data()[o][k].im))
                    std::abort();
        }
    } catch (const char*) {
    }
    return 0;
}
