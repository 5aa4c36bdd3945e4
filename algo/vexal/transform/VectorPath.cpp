#include "vexal/transform/VectorPath.h"

namespace vexal {
namespace transform {

namespace {

bool detectAvx()
{
#if VEXAL_AVX_BUILD
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

// set on first use, so that static constructors elsewhere see it made
bool& avxOn()
{
    static bool on = detectAvx();
    return on;
}

}  // namespace

bool avxAvailable()
{
    return detectAvx();
}

void useAvx(bool on)
{
    avxOn() = on && detectAvx();
}

bool avxInUse()
{
    return avxOn();
}

}  // namespace transform
}  // namespace vexal
