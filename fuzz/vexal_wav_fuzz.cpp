// WAV files: the header is read or refused, then every sample is read.
#include "FuzzFile.h"
#include "vexal/sio/WavSource.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzing::ScratchFile file("vexal-wav");
    const char* path = file.write(data, size);
    try {
        vexal::sio::WavSource source(path);
        float frames[64];
        const int channels = source.numChannels();
        const int perRead = channels > 64 ? 1 : 64 / channels;
        if (channels <= 64) {
            while (source.read(frames, perRead) == perRead) {
                for (int i = 0; i < perRead * channels; ++i)
                    if (!(frames[i] >= -1.0f && frames[i] <= 1.0f))
                        std::abort();  // a source delivers finite samples in [-1, 1]
            }
        } else {
            float x;
            while (source.readSample(x)) {
            }
        }
        source.close();
    } catch (const char*) {
    }
    return 0;
}
