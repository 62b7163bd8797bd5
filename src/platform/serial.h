// Serial devices: opening a device node without making it the controlling terminal, line
// settings (rate, data bits, parity, stop bits) and the modem lines.
#pragma once

#include "platform/fdlink.h"

#include <string>

namespace zv::platform {

// Opens the device for reading and writing, non-blocking; -1 when it cannot be opened or is
// no tty (*why then says which, in the system's words).
int SerialOpen(const std::string& path, std::string* why = nullptr);
// Raw 8-bit transfer at `rate` (nearest standard rate) with dataBits 5-8, parity 'N', 'E',
// 'O', 'M' or 'S' and 1 or 2 stop bits; DTR stays up when the device is closed.
bool SerialSetLine(int fd, long rate, int dataBits, char parity, int stopBits);

// Puts back modes saved with TtySaveModes, except that DTR stays up at close.
void SerialRestoreModes(int fd, const TtyModes& modes);

struct ModemLines {
    bool Known = false; // the device has modem-control lines
    bool Carrier = true;
    bool ClearToSend = true;
};
ModemLines SerialModemLines(int fd);

} // namespace zv::platform
