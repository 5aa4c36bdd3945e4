#pragma once

// Small numeric helpers shared by the whole engine.
namespace vexal {

float roundHalfUp(float x);
float degToRad(float degrees);
void linspace(float a, float b, float* values, int count);
int maxInt(int a, int b);
int minInt(int a, int b);
float maxFloat(float a, float b);
float powerToDb(float power);
float dbToPower(float db);
bool isNan(float x);
bool isNanOrInf(float x);
// The C atoi conversion, without its undefined overflow: out-of-range values saturate.
int parseInt(const char* text);

}  // namespace vexal
