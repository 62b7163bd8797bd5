/*
 * Drives COM1-COM4 on POSIX serial devices. Each port keeps a receive ring and a transmit ring in
 * the global Uart, and UartPump moves bytes between those rings and the non-blocking device
 * descriptor. UartOpen opens the device, saves its modes and makes it raw, sizes both rings and
 * installs the exit hook the first time it runs. Writers queue bytes into the transmit ring and
 * readers take them from the receive ring, so nothing reaches or leaves the device until a pump
 * runs. UartWriteByte and UartWaitUntilSent pump by themselves and wait through WaitLine; when
 * that wait fails they purge output. Closing or resetting a port restores its saved modes and
 * marks it hung up.
 */
#include "comm/uart.h"

#include "comm/line_wait.h"
#include "platform/exit.h"
#include "platform/fdlink.h"
#include "platform/serial.h"
#include "platform/state.h"
#include "platform/system.h"
#include "platform/text.h"

#include <algorithm>

namespace zv {

UartDriver Uart;

namespace {

// Registers ResetUartDriver with the platform's state reset during static initialisation.
const bool kRegistered = platform::RegisterStateReset(&ResetUartDriver);
// Stops UartOpen from installing UartExitHook more than once; ResetUartDriver clears it.
bool gExitHookInstalled = false;

// A device's modem lines and its own output queue give no event: while a wait depends on
// them they are looked at this often.
constexpr int kLineCheckMs = 250;
// While the transmit ring is empty but the device still reports queued output, UartWaitUntilSent
// checks that queue again every 10 ms.
constexpr int kDrainCheckMs = 10;

// Maps port numbers 1-4 to Ports[0..3]. Port 0, port 5 and anything higher give nullptr.
UartPort* PortOf(std::uint8_t port) {
    if (port < 1 || port > 4) return nullptr;
    return &Uart.Ports[port - 1];
}

// Every public operation goes through this. A call for a closed or out-of-range port does nothing,
// or returns 0, false or -1.
UartPort* OpenPortOf(std::uint8_t port) {
    UartPort* p = PortOf(port);
    return p && p->Open ? p : nullptr;
}

// Advances a ring index and wraps to 0 at the size: with size 4, index 3 goes to 0.
std::uint16_t Next(std::uint16_t index, std::uint16_t size) {
    return static_cast<std::uint16_t>(index + 1 == size ? 0 : index + 1);
}

// The modes are restored before the descriptor is closed, so the device gets back the settings it
// had at open. With Fd already -1, this only sets Fd and HungUp again.
void ReleaseDevice(UartPort& p) {
    if (p.Fd >= 0) {
        platform::SerialRestoreModes(p.Fd, p.SavedModes);
        platform::CloseDescriptor(p.Fd);
    }
    p.Fd = -1;
    // Nothing leaves a released device: a later flush or write must give up, not wait for it.
    p.HungUp = true;
}

// Whatever way the program ends, the devices get their modes back; what is still queued for
// the caller (the time-up notice, for one) goes out first.
void UartExitHook() {
    // Each open port is drained first and released afterwards. UartWaitUntilSent returns early
    // when the line has gone, so a hung-up caller does not hold up the exit.
    for (std::uint8_t port = 1; port <= Uart.Ports.size(); ++port) {
        UartPort& p = Uart.Ports[port - 1];
        if (!p.Open) continue;
        UartWaitUntilSent(port);
        ReleaseDevice(p);
    }
}

// When the device has no modem lines, or a reading is not Known, the last readings are kept.
void ReadModemLines(UartPort& p) {
    if (!p.HasModemLines) return;
    platform::ModemLines m = platform::SerialModemLines(p.Fd);
    if (!m.Known) return;
    p.CarrierLine = m.Carrier;
    p.ClearToSendLine = m.ClearToSend;
}

// The line counts as gone after a hang-up, a dropped carrier (only on a device with modem lines),
// or a hang-up signal.
bool LineGone(const UartPort& p) {
    return p.HungUp || (p.HasModemLines && !p.CarrierLine) || platform::HangupSignalled();
}

} // namespace

// Devices are released before Uart is replaced, so their descriptors get closed and their modes
// restored instead of being lost with the old state.
void ResetUartDriver() {
    for (auto& p : Uart.Ports)
        ReleaseDevice(p);
    Uart = UartDriver{};
    gExitHookInstalled = false;
}

// Like ResetUartDriver, but PortTable, OpenFailure and the exit-hook flag are kept.
void UartInit() {
    for (auto& p : Uart.Ports) {
        ReleaseDevice(p);
        p = UartPort{};
    }
}

// For example, port 2 with ZAVVOTE_COM2 unset or empty gives /dev/ttyS1.
std::string UartDevicePath(std::uint8_t port) {
    if (port < 1 || port > 4) return {};
    std::string var = "ZAVVOTE_COM" + std::to_string(port);
    if (auto v = platform::GetEnv(var.c_str()); v && !v->empty()) return *v;
    return "/dev/ttyS" + std::to_string(port - 1);
}

bool UartOpen(std::uint8_t port, std::uint16_t rxSize, std::uint16_t txSize) {
    UartPort* p = PortOf(port);
    if (!p || p->Open) return false;
    // A ring of no bytes could hold nothing; refuse it rather than divide by its size.
    if (rxSize == 0 || txSize == 0) return false;
    std::string device = UartDevicePath(port);
    int fd = platform::SerialOpen(device, &Uart.OpenFailure);
    if (fd < 0) return false;

    *p = UartPort{};
    p->Fd = fd;
    p->Device = device;
    // The modes are saved before TtyMakeRaw, so ReleaseDevice puts back the modes found at open.
    platform::TtySaveModes(fd, p->SavedModes);
    platform::TtyMakeRaw(fd);
    // Without modem lines, UartCarrier reports carrier until a hang-up and UartClearToSendLow is
    // never true.
    platform::ModemLines m = platform::SerialModemLines(fd);
    p->HasModemLines = m.Known;
    p->CarrierLine = m.Carrier;
    p->ClearToSendLine = m.ClearToSend;

    p->RxSize = rxSize;
    p->TxSize = txSize;
    p->RxBuffer.assign(rxSize, 0);
    p->TxBuffer.assign(txSize, 0);
    p->Open = true;
    if (!gExitHookInstalled) {
        platform::InstallExitHook(&UartExitHook);
        gExitHookInstalled = true;
    }
    return true;
}

// Rates are clamped first, which also keeps the divisor from being zero. With 115200/rate plus one
// half, floored: 2400 gives 48, 46080 gives 3 (2.5 rounded up), 50000 gives 2, and 0 clamps to
// 300, giving 384.
std::uint16_t UartDivisor(std::int32_t rate) {
    rate = std::clamp<std::int32_t>(rate, 300, 115200);
    // 115200 / rate, halves rounded up.
    return static_cast<std::uint16_t>((2 * 115200 + rate) / (2 * rate));
}

// Bits 0-1 hold the data bits minus 5, bit 2 is two stop bits, bits 3-5 are parity. 8,'N',1 gives
// 0x03 and 7,'E',1 gives 0x1A. Any data-bit count outside 5-8 gives 3 (8 bits), and any stop-bit
// count except 2 gives one.
std::uint8_t UartLineControl(std::uint8_t dataBits, char parity, std::uint8_t stopBits) {
    std::uint8_t value = 0;
    switch (UpperAscii(parity)) {
    case 'E':
        value = 0x18;
        break;
    case 'O':
        value = 0x08;
        break;
    case 'M':
        value = 0x28;
        break;
    case 'S':
        value = 0x38;
        break;
    default:
        value = 0x00;
        break;
    }
    if (stopBits == 2) value |= 0x04;
    value |= (dataBits >= 5 && dataBits <= 8) ? static_cast<std::uint8_t>(dataBits - 5) : 3;
    return value;
}

void UartSetLine(std::uint8_t port, std::int32_t rate, std::uint8_t dataBits, char parity,
                 std::uint8_t stopBits) {
    UartPort* p = OpenPortOf(port);
    if (!p) return;
    // The setting is encoded the 8250 way and then decoded again, so clamping and defaults apply.
    // The device gets 115200/divisor: 50000 gives divisor 2 and so 57600.
    const std::uint16_t divisor = UartDivisor(rate);
    const std::uint8_t lcr = UartLineControl(dataBits, parity, stopBits);
    // The device gets what the 8250 would have been programmed with.
    const int bits = (lcr & 0x03) + 5;
    const int stops = (lcr & 0x04) ? 2 : 1;
    char letter = 'N';
    switch (lcr & 0x38) {
    case 0x08:
        letter = 'O';
        break;
    case 0x18:
        letter = 'E';
        break;
    case 0x28:
        letter = 'M';
        break;
    case 0x38:
        letter = 'S';
        break;
    default:
        break;
    }
    platform::SerialSetLine(p->Fd, 115200L / divisor, bits, letter, stops);
    // Both rings and the device's own queues are discarded after the change.
    UartPurge(port, 'B');
}

// Unlike the exit hook, this does not wait for queued output, and it frees the memory of both
// rings.
void UartClose(std::uint8_t port) {
    UartPort* p = OpenPortOf(port);
    if (!p) return;
    ReleaseDevice(*p);
    p->Open = false;
    p->RxBuffer.clear();
    p->RxBuffer.shrink_to_fit();
    p->TxBuffer.clear();
    p->TxBuffer.shrink_to_fit();
}

void UartCloseAll() {
    for (std::uint8_t port = 1; port <= 4; ++port)
        UartClose(port);
}

// A letter other than I, O or B purges no ring, but TtyDiscard is still called with both false.
// Clearing the full and overflow bits lets a waiting UartWriteByte continue.
void UartPurge(std::uint8_t port, char which) {
    UartPort* p = OpenPortOf(port);
    if (!p) return;
    const char letter = UpperAscii(which);
    const bool input = letter == 'I' || letter == 'B';
    const bool output = letter == 'O' || letter == 'B';
    if (input) {
        p->RxIn = p->RxOut = 0;
        p->Status = static_cast<std::uint8_t>((p->Status & ~RxFull) | RxEmpty);
    }
    if (output) {
        p->TxIn = p->TxOut = 0;
        p->Status = static_cast<std::uint8_t>((p->Status & ~(TxFull | TxOverflow)) | TxEmpty);
    }
    platform::TtyDiscard(p->Fd, input, output);
}

// The flags settle the equal-indices case. Otherwise, with size 2048, RxIn 1 and RxOut 2047, the
// ring holds (1+2048-2047)%2048 = 2 bytes.
std::uint16_t UartRxHeld(const UartPort& p) {
    if (p.Status & RxFull) return p.RxSize;
    if ((p.Status & RxEmpty) || p.RxSize == 0) return 0;
    return static_cast<std::uint16_t>((p.RxIn + p.RxSize - p.RxOut) % p.RxSize);
}

std::uint16_t UartBufferFree(std::uint8_t port) {
    const UartPort* p = OpenPortOf(port);
    return p ? static_cast<std::uint16_t>(p->RxSize - UartRxHeld(*p)) : 0;
}

bool UartByteWaiting(std::uint8_t port) {
    const UartPort* p = OpenPortOf(port);
    return p && !(p->Status & RxEmpty);
}

std::uint8_t UartReadByte(std::uint8_t port) {
    UartPort* p = OpenPortOf(port);
    if (!p || (p->Status & RxEmpty)) return 0;
    // The index advances before the slot is read, following the ring discipline. A read always
    // frees a slot, and equal indices afterwards mean the ring is empty.
    p->RxOut = Next(p->RxOut, p->RxSize);
    const std::uint8_t b = p->RxBuffer[p->RxOut];
    p->Status &= static_cast<std::uint8_t>(~RxFull);
    if (p->RxOut == p->RxIn) p->Status |= RxEmpty;
    return b;
}

void UartStoreReceived(std::uint8_t port, std::uint8_t b) {
    UartPort* p = OpenPortOf(port);
    if (!p) return;
    // Cleared even when the byte is dropped, because a ring that is full or has just taken a byte
    // is never empty.
    p->Status &= static_cast<std::uint8_t>(~RxEmpty);
    if (p->Status & RxFull) return; // no room: the byte is dropped
    p->RxIn = Next(p->RxIn, p->RxSize);
    p->RxBuffer[p->RxIn] = b;
    if (p->RxIn == p->RxOut) p->Status |= RxFull;
}

void UartPump(std::uint8_t port) {
    UartPort* p = OpenPortOf(port);
    if (!p || p->Fd < 0) return;

    // Transmit: the ring's bytes in order, one contiguous stretch per write.
    while (!(p->Status & TxEmpty) && !p->HungUp) {
        // One pass writes from the slot after TxOut up to TxIn, or up to the buffer end when the
        // data wraps. With size 8, TxOut 5 and TxIn 2: slots 6-7 (len 2), then the next pass
        // writes slots 0-2.
        const std::uint16_t start = Next(p->TxOut, p->TxSize);
        const std::size_t len =
            p->TxIn >= start ? std::size_t(p->TxIn - start) + 1 : std::size_t(p->TxSize - start);
        const long n = platform::FdWriteSome(p->Fd, &p->TxBuffer[start], len, 0);
        // A write error marks the device hung up, and pumping stops for good. A return of 0 means
        // the device takes nothing more right now.
        if (n < 0) {
            p->HungUp = true;
            break;
        }
        if (n == 0) break;
        NoteLineMoved();
        // TxOut moves to the last slot written; when it reaches TxIn, everything has gone. Any
        // write frees room, so the full and overflow bits clear.
        p->TxOut = static_cast<std::uint16_t>((start + n - 1) % p->TxSize);
        if (p->TxOut == p->TxIn) p->Status |= TxEmpty;
        p->Status &= static_cast<std::uint8_t>(~(TxFull | TxOverflow));
        if (static_cast<std::size_t>(n) < len) break;
    }

    // Receive while the ring has room; what does not fit waits in the device.
    while (!p->HungUp) {
        // A read is limited by free room and by the buffer end. With size 8, RxIn 5 and RxOut 2:
        // room 5, read slots 6-7, then up to 3 into slots 0-2.
        const std::uint16_t room = static_cast<std::uint16_t>(p->RxSize - UartRxHeld(*p));
        if (room == 0) break;
        const std::uint16_t start = Next(p->RxIn, p->RxSize);
        const std::size_t len = std::min<std::size_t>(room, std::size_t(p->RxSize - start));
        const long n = platform::FdReadNow(p->Fd, &p->RxBuffer[start], len);
        if (n < 0) {
            p->HungUp = true;
            break;
        }
        if (n == 0) break;
        // A short read means the device has nothing more, so the loop ends.
        p->RxIn = static_cast<std::uint16_t>((start + n - 1) % p->RxSize);
        p->Status &= static_cast<std::uint8_t>(~RxEmpty);
        if (p->RxIn == p->RxOut) p->Status |= RxFull;
        if (static_cast<std::size_t>(n) < len) break;
    }

    // The lines are read after the data moves, so carrier and clear-to-send reflect this pump.
    ReadModemLines(*p);
}

int UartFd(std::uint8_t port) {
    const UartPort* p = OpenPortOf(port);
    // Gives -1 once the device has hung up, so a wait does not poll a dead descriptor.
    return p && !p->HungUp ? p->Fd : -1;
}

int UartReadWaitFd(std::uint8_t port) {
    const UartPort* p = OpenPortOf(port);
    // A full receive ring takes nothing more from the device until the door reads from it.
    return p && !p->HungUp && UartRxHeld(*p) < p->RxSize ? p->Fd : -1;
}

int UartWriteWaitFd(std::uint8_t port) {
    const UartPort* p = OpenPortOf(port);
    return p && !p->HungUp && !(p->Status & TxEmpty) ? p->Fd : -1;
}

int UartLineCheckMs(std::uint8_t port) {
    const UartPort* p = OpenPortOf(port);
    return p && !p->HungUp && p->HasModemLines ? kLineCheckMs : -1;
}

void UartWriteByte(std::uint8_t port, std::uint8_t b) {
    UartPort* p = OpenPortOf(port);
    if (!p) return;
    // Loop: pump, return when the device has hung up (the byte is lost), else wait. A failed
    // WaitLine purges output and drops the byte, so later writes do not wait again.
    while (p->Status & (TxFull | TxOverflow)) {
        UartPump(port);
        if (!(p->Status & (TxFull | TxOverflow))) break;
        // A device that has hung up will never take the ring's bytes, nor will one the door
        // has given up on.
        if (p->HungUp) return;
        if (!WaitLine(p->Fd, p->HasModemLines ? kLineCheckMs : -1)) {
            UartPurge(port, 'O');
            return;
        }
    }
    p->TxIn = Next(p->TxIn, p->TxSize);
    p->TxBuffer[p->TxIn] = b;
    if (p->TxIn == p->TxOut) p->Status |= TxFull;
    p->Status &= static_cast<std::uint8_t>(~TxEmpty);
}

// Never pumps or waits. With a 2048-byte ring holding 2040 bytes and 20 bytes offered, it queues 8
// and returns 8.
std::size_t UartWriteSome(std::uint8_t port, std::string_view s) {
    UartPort* p = OpenPortOf(port);
    if (!p || UartClearToSendLow(port)) return 0;
    std::size_t n = 0;
    while (n < s.size() && !(p->Status & (TxFull | TxOverflow))) {
        p->TxIn = Next(p->TxIn, p->TxSize);
        p->TxBuffer[p->TxIn] = static_cast<std::uint8_t>(s[n++]);
        if (p->TxIn == p->TxOut) p->Status |= TxFull;
        p->Status &= static_cast<std::uint8_t>(~TxEmpty);
    }
    return n;
}

void UartWaitUntilSent(std::uint8_t port) {
    UartPort* p = OpenPortOf(port);
    if (!p) return;
    // Starts at -1 so the first pass never counts as progress; a fall in the device's queue
    // between passes counts as the line moving.
    long queued = -1;
    for (;;) {
        UartPump(port);
        const bool ringEmpty = (p->Status & TxEmpty) != 0;
        const long before = queued;
        queued = platform::TtyOutputQueued(p->Fd);
        if (before >= 0 && queued < before) NoteLineMoved();
        // Returns only when both the ring and the device's own queue are empty.
        if (ringEmpty && queued == 0) return;
        // Nothing more leaves a line that has gone.
        if (LineGone(*p)) return;
        // The ring waits for the device to take bytes; the device's own queue only empties
        // with time. The door may give up on both.
        const bool waited = !ringEmpty ? WaitLine(p->Fd, p->HasModemLines ? kLineCheckMs : -1)
                                       : WaitLine(-1, kDrainCheckMs);
        // A failed wait purges output, so the exit hook and later flushes do not wait for those
        // bytes again.
        if (!waited) {
            UartPurge(port, 'O');
            return;
        }
    }
}

// Always false after a hang-up. Otherwise a device without modem lines has carrier, and one with
// them reports its last carrier reading.
bool UartCarrier(std::uint8_t port) {
    const UartPort* p = OpenPortOf(port);
    if (!p || p->HungUp) return false;
    return !p->HasModemLines || p->CarrierLine;
}

bool UartClearToSendLow(std::uint8_t port) {
    const UartPort* p = OpenPortOf(port);
    return p && p->HasModemLines && !p->ClearToSendLine;
}

bool UartTransmitterBusy(std::uint8_t port) {
    const UartPort* p = OpenPortOf(port);
    return p && (p->Status & (TxFull | TxOverflow)) != 0;
}

} // namespace zv
