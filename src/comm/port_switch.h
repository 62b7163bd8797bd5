// The port driver switch: the one interface the rest of the door uses to talk to the caller.
// Each operation works on CurrentPort and forwards to the driver PortDriver selects from the
// driver table: 0 the standard-input link (fossil.h), 1 the serial-device driver (uart.h); any
// other value selects the table's empty driver, on which every operation does nothing and
// answers 0. A unit test may put a driver of its own in front of the table
// (SetCommDriverOverride); it then takes every operation, whatever PortDriver says.
// With telnet or UTF-8 mode on (link_filter.h) CommSend, CommByteWaiting and CommReceive
// pass the bytes through that layer, so the door above still sends and reads CP437.
//
// The drivers move bytes between the OS and their buffers only in CommPump (and while an
// operation waits for room or for output to drain); CommByteWaiting, CommReceive and
// CommCarrier read what the last pump found. The door calls CommPump at every poll and in
// every sleep, and waits for caller input on CommWaitFd().
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zv {

inline constexpr std::uint8_t kFossilDriver = 0;
inline constexpr std::uint8_t kInternalDriver = 1;

struct PortSwitch {
    std::uint8_t PortDriver = kInternalDriver;
    std::uint8_t CurrentPort = 1; // 1 = COM1
    std::uint16_t FossilPort = 0; // CurrentPort - 1 once the link is opened
    bool PortOpenOk = false;      // result of the last CommOpen
    std::uint16_t RxBufferSize = 2048;
    std::uint16_t TxBufferSize = 2048;
    // The link is used exactly as the BBS left it: CommOpen only purges, CommSetRate leaves
    // the rate alone. The door initialisation copies it from the configuration before
    // CommOpen (this layer cannot see the settings).
    bool FossilKeepOpen = false;
};

extern PortSwitch Port;
void ResetPortSwitch();

// PortDriver := 1, CurrentPort := 1, both buffer sizes := 2048.
void CommInit();
void CommSelectFossil();
void CommSelectInternal();

// The serial-device driver's port table (base address and IRQ of COM1-COM4), copied out
// or in. The values are kept for the configuration; the device itself is named by
// ZAVVOTE_COMn (default /dev/ttyS0-3).
void CommGetPortTable(std::array<std::uint16_t, 4>& bases, std::array<std::uint8_t, 4>& irqs);
void CommSetPortTable(const std::array<std::uint16_t, 4>& bases,
                      const std::array<std::uint8_t, 4>& irqs);

// Sets CurrentPort and PortOpenOk.
void CommOpen(std::uint8_t port);
// 8 data bits, no parity, 1 stop bit. Left alone on the link with FossilKeepOpen.
void CommSetRate(std::int32_t rate);
// On the serial-device driver, waits while clear-to-send is low or the transmit buffer is
// full; a carrier lost meanwhile ends the program at once with exit code 0.
void CommSend(std::uint8_t b);
// As CommSend for every byte of s.
void CommSendString(std::string_view s);
bool CommByteWaiting();
// The oldest received byte; 0 when none is waiting (never blocks).
std::uint8_t CommReceive();
// False once the line has dropped its carrier or hung up (end of file, EIO, EPIPE, POLLHUP)
// or a hang-up signal arrived.
bool CommCarrier();
// Waits until all output has been sent (returns early once the caller has hung up).
void CommFlush();
void CommPurgeOutput();
void CommClose(std::uint8_t port);

// The descriptor to poll for the caller's input, or -1 (none, or the line has hung up).
int CommWaitFd();
// What a wait for the caller polls: ReadFd while the driver can take input (a driver whose
// buffer is full is not asked again until the door reads from it), WriteFd while output is
// queued; CheckMs, when not negative, is how often the line must be looked at because its
// carrier cannot wake a poll. -1 for what there is not (the fake port has nothing).
struct CommWaitSet {
    int ReadFd = -1;
    int WriteFd = -1;
    int CheckMs = -1;
};
CommWaitSet CommWaitFds();
// Moves bytes between the device and the driver's buffers without blocking.
void CommPump();

// One driver behind the switch: what each operation does on it, below the telnet and UTF-8
// layer (the bytes here are the line's own). Open sets CurrentPort and PortOpenOk itself (the
// empty driver leaves both alone); Carrier is asked only when no hang-up signal has come.
struct CommDriver {
    void (*Open)(std::uint8_t port);
    void (*SetRate)(std::int32_t rate);
    void (*Send)(std::uint8_t b);
    void (*SendString)(std::string_view raw);
    bool (*ByteWaiting)();
    std::uint8_t (*Receive)();
    bool (*Carrier)();
    void (*Flush)();
    void (*PurgeOutput)();
    void (*Close)(std::uint8_t port);
    int (*WaitFd)();
    CommWaitSet (*WaitFds)();
    void (*Pump)();
};

// Puts driver in front of the driver table (nullptr takes it away again); ResetPortSwitch
// takes it away. For unit tests, whose fake port is such a driver.
void SetCommDriverOverride(const CommDriver* driver);
const CommDriver* CommDriverOverride();

} // namespace zv
