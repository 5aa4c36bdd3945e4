#pragma once

#include <cstdint>

namespace chipsim {

// The pty pair shares one termios, so the master sees the rate the tool set on its end.
// termios2 carries any rate, standard or not.
uint32_t ptyBaud(int masterFd);
// Raw 8N1 at `baud`, keeping nothing of the line discipline that would echo or translate.
bool setPtyRaw(int masterFd, uint32_t baud);
// True when the line discipline would echo or cook (after a reopen without raw settings).
bool ptyCooked(int masterFd);

} // namespace chipsim
