/*
 * Splits blocks of interleaved frames into single writeSample() calls: 3 frames of 2 channels make
 * 6 calls.
 */
#include "vexal/sio/SignalSink.h"

namespace vexal {
namespace sio {

SignalSink::~SignalSink() = default;

void SignalSink::write(const float* frames, int nframes)
{
    const int numchs = numChannels();
    for (int n = 0; n < nframes; n++) {
        for (int c = 0; c < numchs; c++)
            writeSample(*frames++);
    }
}

}  // namespace sio
}  // namespace vexal
