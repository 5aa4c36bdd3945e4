#include "vexal/sio/SignalSource.h"

namespace vexal {
namespace sio {

SignalSource::~SignalSource() = default;

int SignalSource::read(float* frames, int nframes)
{
    const int numchs = numChannels();
    for (int n = 0; n < nframes; n++) {
        for (int c = 0; c < numchs; c++) {
            if (!readSample(*frames++))
                return n;
        }
    }
    return nframes;
}

}  // namespace sio
}  // namespace vexal
