#pragma once

// The legacy adaptive gain control exported by the installed audio-processing
// library (version 0.3). The library installs no header for these functions;
// the declarations are our own and are pinned by a test that calls the library.

#include <cstddef>
#include <cstdint>

extern "C" {

struct LegacyAgcConfig {
    int16_t targetLevelDbfs;
    int16_t compressionGaindB;
    uint8_t limiterEnable;
};

void* WebRtcAgc_Create(void);
void WebRtcAgc_Free(void* inst);
int WebRtcAgc_Init(void* inst, int32_t minLevel, int32_t maxLevel, int16_t agcMode, uint32_t fs);
int WebRtcAgc_set_config(void* inst, LegacyAgcConfig config);
int WebRtcAgc_AddMic(void* inst, int16_t* const* inMic, size_t numBands, size_t samples);
int WebRtcAgc_VirtualMic(void* inst, int16_t* const* inMic, size_t numBands, size_t samples, int32_t micLevelIn,
                         int32_t* micLevelOut);
int WebRtcAgc_Process(void* inst, const int16_t* const* inNear, size_t numBands, size_t samples,
                      int16_t* const* out, int32_t inMicLevel, int32_t* outMicLevel, int16_t echo,
                      uint8_t* saturationWarning);
}
