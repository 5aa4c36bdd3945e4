// Kept apart: <asm/termbits.h> clashes with <termios.h>.
#include "PtySpeed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

// Declared by hand, since neither kernel header above declares it.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace chipsim {

uint32_t ptyBaud(int masterFd)
{
    struct termios2 t;
    // Zero doubles as the failure value, so a caller comparing rates sees a mismatch.
    if (ioctl(masterFd, TCGETS2, &t) != 0)
        return 0;
    return t.c_ospeed;
}

bool ptyCooked(int masterFd)
{
    struct termios2 t;
    if (ioctl(masterFd, TCGETS2, &t) != 0)
        return false;
    // One flag is enough: ECHO alone would bring replies back as input.
    return (t.c_lflag & (ECHO | ICANON)) != 0 || (t.c_oflag & OPOST) != 0 || (t.c_iflag & (ICRNL | IXON)) != 0;
}

bool setPtyRaw(int masterFd, uint32_t baud)
{
    struct termios2 t;
    if (ioctl(masterFd, TCGETS2, &t) != 0)
        return false;
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Both speed fields are cleared before BOTHER goes into each, which makes the kernel take
    // c_ispeed and c_ospeed as plain numbers.
    t.c_cflag &= ~(CSIZE | PARENB | CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return ioctl(masterFd, TCSETS2, &t) == 0;
}

} // namespace chipsim
