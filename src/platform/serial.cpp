/*
 * Opens a serial device that must be a tty, sets its line format and speed, puts back saved modes,
 * and reads the carrier and CTS lines. Setting the line and restoring modes both clear HUPCL, so
 * closing the descriptor leaves DTR up.
 */
#include "platform/serial.h"

#include "platform/fdlink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace zv::platform {

int SerialOpen(const std::string& path, std::string* why) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = std::strerror(errno);
        return -1;
    }
    if (!FdIsTty(fd)) {
        ::close(fd);
        if (why) *why = "not a terminal device";
        return -1;
    }
    return fd;
}

bool SerialSetLine(int fd, long rate, int dataBits, char parity, int stopBits) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag |= CREAD;
    // Closing the device must not drop DTR: the caller stays connected for the BBS.
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    // The old size, parity and stop-bit flags are cleared first so that none carry over; 7E2, for
    // example, ends as CS7 | PARENB | CSTOPB.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    switch (dataBits) {
    case 5:
        t.c_cflag |= CS5;
        break;
    case 6:
        t.c_cflag |= CS6;
        break;
    case 7:
        t.c_cflag |= CS7;
        break;
    // Any other dataBits value, 8 included, gives CS8.
    default:
        t.c_cflag |= CS8;
        break;
    }
    switch (parity) {
    case 'E':
        t.c_cflag |= PARENB;
        break;
    case 'O':
        t.c_cflag |= PARENB | PARODD;
        break;
    // With CMSPAR the parity bit is fixed: set with PARODD for mark, clear without it for space.
    case 'M':
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 'S':
        t.c_cflag |= PARENB | CMSPAR;
        break;
    // 'N' and any other character leave parity off.
    default:
        break;
    }
    // Any stopBits other than 2 gives one stop bit.
    if (stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    // The speed is set after the other attributes; a failure in either step returns false.
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return false;
    return TtySetSpeed(fd, rate);
}

void SerialRestoreModes(int fd, const TtyModes& modes) {
    if (!modes.Valid || fd < 0) return;
    termios t{};
    // Raw holds the bytes of a termios structure, which are copied back whole.
    std::memcpy(&t, modes.Raw, sizeof t);
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    ::tcsetattr(fd, TCSANOW, &t);
}

ModemLines SerialModemLines(int fd) {
    ModemLines m;
    int bits = 0;
    // Without modem-control lines the ioctl fails, so Known stays false and Carrier and
    // ClearToSend keep their default of true.
    if (fd < 0 || ::ioctl(fd, TIOCMGET, &bits) != 0) return m;
    m.Known = true;
    m.Carrier = (bits & TIOCM_CAR) != 0;
    m.ClearToSend = (bits & TIOCM_CTS) != 0;
    return m;
}

} // namespace zv::platform
