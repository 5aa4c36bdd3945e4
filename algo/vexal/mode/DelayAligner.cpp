#include "vexal/mode/DelayAligner.h"

#include "vexal/Params.h"
#include "vexal/aec/TDE.h"

namespace vexal {
namespace mode {

aec::TDE* buildDelayAligner(const Params& p)
{
    // Without references there is nothing to align.
    if (!p.aec_tde_active || p.numrefs <= 0)
        return nullptr;
    const float fsout = static_cast<float>(p.fsout);
    return new aec::TDE(p.nummics, p.numrefs, static_cast<int>(fsout * p.block_size),
                        static_cast<int>(fsout * p.aec_tde_maxoffset), static_cast<int>(fsout * p.aec_tde_refoffset));
}

}  // namespace mode
}  // namespace vexal
