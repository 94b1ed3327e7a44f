// Kept apart from serial_port.cpp: <asm/termbits.h> clashes with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

int serial_baud_set(int fd, int baud) {
    if (fd < 0 || baud <= 0) return -1;
    struct termios2 tio;
    // The current settings are read first so that the raw mode set up earlier survives the speed
    // change.
    if (ioctl(fd, TCGETS2, &tio) != 0) return -1;
    // Both the output and the shifted input speed bits are cleared, as old bits would mix with
    // BOTHER.
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    if (ioctl(fd, TCSETS2, &tio) != 0) return -1;
    return 0;
}

int serial_baud_get(int fd) {
    if (fd < 0) return -1;
    struct termios2 tio;
    if (ioctl(fd, TCGETS2, &tio) != 0) return -1;
    return static_cast<int>(tio.c_ospeed);
}
