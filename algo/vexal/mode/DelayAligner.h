#pragma once

namespace vexal {
struct Params;
namespace aec {
class TDE;
}
namespace mode {

// The time-delay estimator every mode puts in front of its analysis: built when
// aec_tde_active is set and there are references to align, null otherwise.
aec::TDE* buildDelayAligner(const Params& p);

}  // namespace mode
}  // namespace vexal
