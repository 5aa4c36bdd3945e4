#pragma once

namespace chipsim {

// How long a test waits for what only a hang keeps from coming: a start, a reply, a program's
// end. A loaded machine's slowest stays far below it.
constexpr int kHangMs = 120000;

} // namespace chipsim
