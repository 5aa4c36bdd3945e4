#pragma once

#include <cstdint>

// Little-endian integer samples of 16, 24 and 32 bits to and from floats in [-1, 1].
namespace vexal {

using byte = unsigned char;

float int16ToFloat(const byte* bytes);
float int24ToFloat(const byte* bytes);
float int32ToFloat(const byte* bytes);

void floatToInt16(float x, byte* bytes);
void floatToInt24(float x, byte* bytes);
void floatToInt32(float x, byte* bytes);

// One sample as a 16-bit value: scaled by 32768, saturated, rounded half up.
int16_t floatToInt16Sample(float x);
float int16SampleToFloat(int16_t v);

void floatsToInt16Bytes(const float* values, byte* bytes, int count);
void floatsToInt24Bytes(const float* values, byte* bytes, int count);
void floatsToInt32Bytes(const float* values, byte* bytes, int count);

}  // namespace vexal
