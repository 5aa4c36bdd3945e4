/*
 * Writes the settings and starting values of a two-state model, and derives a decision delay from
 * the block size.
 */
#include "vexal/vad/LevelModel.h"

#include "vexal/Params.h"
#include "vexal/vad/CHMM.h"

namespace vexal {
namespace vad {

void applyLevelModelSettings(CHMM* hmm, const Params* params)
{
    // A setting of 0 leaves the model's own value in place; index 0 is the noise state and 1 the
    // target.
    if (params->vad_minsnr != 0.0f)
        hmm->setMinSNR(params->vad_minsnr);
    if (params->vad_noise_minvar != 0.0f)
        hmm->setMinVar(0, params->vad_noise_minvar);
    if (params->vad_target_minvar != 0.0f)
        hmm->setMinVar(1, params->vad_target_minvar);
    hmm->setGaussian(0, 50.0f, 10.0f);
    hmm->setGaussian(1, 60.0f, 20.0f);
}

int decisionDelay(int numbins)
{
    if (numbins == 160)
        return 5;
    if (numbins == 320)
        return 2;
    return 1;
}

}  // namespace vad
}  // namespace vexal
