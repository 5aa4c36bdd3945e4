// Engine configuration files: a file is read or refused with the engine's error text.
#include "FuzzFile.h"
#include "vexal/Params.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzing::ScratchFile file("vexal-params");
    const char* path = file.write(data, size);
    try {
        vexal::Params p(path);
        vexal::Params copy(p);
    } catch (const char*) {
    }
    return 0;
}
