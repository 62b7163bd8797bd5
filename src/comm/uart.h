// The serial-device driver: COM1-COM4 on POSIX serial devices (/dev/ttyS0-3, or the device
// named by ZAVVOTE_COM1 ... ZAVVOTE_COM4). Each open port has a receive and a transmit ring;
// UartPump moves bytes between the non-blocking device and the rings and runs at every poll,
// in every wait, and while UartWriteByte waits for room.
//
// Ring discipline (both rings): the indices start at 0; a store first advances the in index
// (back to 0 at the size) and then writes that slot; a take advances the out index the same
// way and reads the slot. Equal indices mean empty when the empty flag is set and full when
// the full flag is set, so a ring holds its whole size.
#pragma once

#include "platform/fdlink.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// Status bits.
inline constexpr std::uint8_t RxEmpty = 0x01;
inline constexpr std::uint8_t RxFull = 0x02;
inline constexpr std::uint8_t TxEmpty = 0x04;
inline constexpr std::uint8_t TxFull = 0x08;
inline constexpr std::uint8_t TxOverflow = 0x20; // a byte offered to a full ring was dropped

struct UartPort {
    bool Open = false;
    std::vector<std::uint8_t> RxBuffer;
    std::uint16_t RxSize = 0;
    std::uint16_t RxIn = 0;  // slot that received the latest byte
    std::uint16_t RxOut = 0; // slot that the latest read took
    std::vector<std::uint8_t> TxBuffer;
    std::uint16_t TxSize = 0;
    std::uint16_t TxIn = 0;  // slot that took the latest queued byte
    std::uint16_t TxOut = 0; // slot whose byte was sent last
    std::uint8_t Status = RxEmpty | TxEmpty;

    // The device behind the port.
    int Fd = -1;
    std::string Device;
    platform::TtyModes SavedModes; // as found at open, put back at close
    bool HungUp = false;           // end of file, EIO or POLLHUP seen
    bool HasModemLines = false;
    bool CarrierLine = true;     // last carrier-detect reading
    bool ClearToSendLine = true; // last clear-to-send reading
};

struct PortTableEntry {
    std::uint16_t Base;
    std::uint8_t Irq;
};

struct UartDriver {
    std::array<UartPort, 4> Ports{};
    std::array<PortTableEntry, 4> PortTable{{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};
    // Why the last UartOpen could not open its device, in the system's words.
    std::string OpenFailure;
};

extern UartDriver Uart;
// Closes every device without waiting and puts the driver back to its start-up values.
void ResetUartDriver();

// Once at program start: every port closed, no buffers, indices and sizes 0, Status =
// RxEmpty + TxEmpty.
void UartInit();
// False when the port is outside 1-4, already open, a ring size is 0, or the device cannot
// be opened.
bool UartOpen(std::uint8_t port, std::uint16_t rxSize, std::uint16_t txSize);
// Rate clamped to 300-115200; data bits 5-8 (else 8), parity letter N/E/O/M/S in either
// case (else N), stop bits 1 or 2 (else 1). Purges both rings. Nothing for a closed port.
void UartSetLine(std::uint8_t port, std::int32_t rate, std::uint8_t dataBits, char parity,
                 std::uint8_t stopBits);
// Puts the device's modes back and closes it; DTR stays up.
void UartClose(std::uint8_t port);
void UartCloseAll();
// 'I' the receive ring, 'O' the transmit ring, 'B' both (either case).
void UartPurge(std::uint8_t port, char which);
// Free bytes in the receive ring; 0 for a port that is not open.
std::uint16_t UartBufferFree(std::uint8_t port);
bool UartByteWaiting(std::uint8_t port);
// The oldest received byte without waiting; 0 when the ring is empty.
std::uint8_t UartReadByte(std::uint8_t port);
// Queues the byte, waiting in poll (and pumping) while the ring is full. A byte is never
// dropped while the device is there; once it has hung up the byte has nowhere to go.
void UartWriteByte(std::uint8_t port, std::uint8_t b);
// Queues the first bytes of s that fit in the ring now, never waiting (none while
// clear-to-send is low); returns how many.
std::size_t UartWriteSome(std::uint8_t port, std::string_view s);
// Returns once every queued byte has left the device, at once for a port that is not open,
// and early when the device has hung up or lost its carrier.
void UartWaitUntilSent(std::uint8_t port);
// Carrier detect; a device without modem lines has carrier until it hangs up.
bool UartCarrier(std::uint8_t port);
bool UartClearToSendLow(std::uint8_t port);
// The transmit ring has no room for another byte.
bool UartTransmitterBusy(std::uint8_t port);

// The interrupt handler's place: sends what the transmit ring holds and the device takes,
// stores what the device has received while the receive ring has room (the rest waits in the
// device), and reads the modem lines.
void UartPump(std::uint8_t port);
// The device descriptor of an open port, else -1.
int UartFd(std::uint8_t port);
// What a wait should poll: the device while its receive ring has room, and while its
// transmit ring holds bytes; else -1.
int UartReadWaitFd(std::uint8_t port);
int UartWriteWaitFd(std::uint8_t port);
// How often a wait must look at the modem lines (a device that has them cannot report the
// carrier dropping as an event); -1 when it need not.
int UartLineCheckMs(std::uint8_t port);
// The device for COM1-COM4: ZAVVOTE_COMn when set, else /dev/ttyS(n-1).
std::string UartDevicePath(std::uint8_t port);

// The handler's receive step. A byte arriving at a full receive ring is dropped.
void UartStoreReceived(std::uint8_t port, std::uint8_t b);
// Bytes held by the receive ring.
std::uint16_t UartRxHeld(const UartPort& p);

// The 8250's values for a line setting.
std::uint16_t UartDivisor(std::int32_t rate);
std::uint8_t UartLineControl(std::uint8_t dataBits, char parity, std::uint8_t stopBits);

} // namespace zv
