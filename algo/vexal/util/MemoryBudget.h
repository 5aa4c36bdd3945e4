#pragma once

namespace vexal {

// Most bytes that one setting may make a stage or a sink hold; settings that
// ask for more are refused before anything is allocated.
constexpr long long kMaxSettingBytes = 256LL << 20;

}  // namespace vexal
