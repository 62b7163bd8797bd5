/*
 * Routes the door's port operations to one of two drivers, the standard-input link or the serial
 * device, chosen by Port.PortDriver unless an override has been set. When telnet or UTF-8 mode is
 * on, bytes pass through the link filter on their way: outgoing bytes are encoded and sent as one
 * string, and incoming raw bytes are decoded into Filter.Keys before the door reads them. Port is
 * the state the drivers share: the chosen driver, the port numbers, the buffer sizes and whether
 * the last open succeeded. CommOpen has to run before sending, since it restarts the filter and
 * sends the telnet greeting.
 */
#include "comm/port_switch.h"

#include "comm/fossil.h"
#include "comm/line_wait.h"
#include "comm/link_filter.h"
#include "comm/uart.h"
#include "platform/exit.h"
#include "platform/fdlink.h"
#include "platform/state.h"
#include "platform/system.h"

#include <iterator>
#include <string>

namespace zv {

PortSwitch Port;

namespace {

// Registering ResetPortSwitch means a state reset also clears Port and the override; the flag
// exists only for its initialiser.
const bool kRegistered = platform::RegisterStateReset(&ResetPortSwitch);

// While set, Driver() returns this one whatever PortDriver holds.
const CommDriver* gOverride = nullptr;

} // namespace

void ResetPortSwitch() {
    Port = PortSwitch{};
    gOverride = nullptr;
}

void SetCommDriverOverride(const CommDriver* driver) {
    gOverride = driver;
}

const CommDriver* CommDriverOverride() {
    return gOverride;
}

// The serial driver on port 1 by default; the 2048-byte sizes reach UartOpen when the serial
// driver opens.
void CommInit() {
    Port.PortDriver = kInternalDriver;
    Port.CurrentPort = 1;
    Port.RxBufferSize = 2048;
    Port.TxBufferSize = 2048;
}

void CommSelectFossil() {
    Port.PortDriver = kFossilDriver;
}

void CommSelectInternal() {
    Port.PortDriver = kInternalDriver;
}

void CommGetPortTable(std::array<std::uint16_t, 4>& bases, std::array<std::uint8_t, 4>& irqs) {
    for (std::size_t i = 0; i < 4; ++i) {
        bases[i] = Uart.PortTable[i].Base;
        irqs[i] = Uart.PortTable[i].Irq;
    }
}

void CommSetPortTable(const std::array<std::uint16_t, 4>& bases,
                      const std::array<std::uint8_t, 4>& irqs) {
    for (std::size_t i = 0; i < 4; ++i)
        Uart.PortTable[i] = {bases[i], irqs[i]};
}

namespace {

// The standard-input link (PortDriver 0), on FossilPort.
namespace link_driver {

// FossilPort is zero-based, so port 1 becomes 0. A kept-open link is only cleared of pending bytes
// both ways; otherwise it is deinitialised first so a tty goes back to its found modes before init
// sets raw again, and the open counts only when init answers 1954h.
void Open(std::uint8_t port) {
    Port.CurrentPort = port;
    Port.FossilPort = static_cast<std::uint16_t>(port - 1);
    if (Port.FossilKeepOpen) {
        FossilPurgeOutput(Port.FossilPort);
        FossilPurgeInput(Port.FossilPort);
        Port.PortOpenOk = true;
    } else {
        FossilDeinit(Port.FossilPort);
        Port.PortOpenOk = FossilInit(Port.FossilPort) == kFossilAnswer;
    }
}
// A kept-open link keeps the rate it already has.
void SetRate(std::int32_t rate) {
    if (!Port.FossilKeepOpen) FossilSetRate(Port.FossilPort, rate);
}
void Send(std::uint8_t b) {
    FossilSend(Port.FossilPort, b);
}
// The link takes a string whole: what the door writes is mostly screens, not bytes.
void SendString(std::string_view raw) {
    FossilSendString(Port.FossilPort, raw);
}
bool ByteWaiting() {
    return (FossilStatus(Port.FossilPort) & kFossilDataWaiting) != 0;
}
// Status is asked first because FossilReceive waits for a byte; with nothing waiting this answers
// 0 at once.
std::uint8_t Receive() {
    if (!ByteWaiting()) return 0;
    return FossilReceive(Port.FossilPort);
}
bool Carrier() {
    return (FossilStatus(Port.FossilPort) & kFossilCarrier) != 0;
}
void Flush() {
    FossilFlushOutput(Port.FossilPort);
}
void PurgeOutput() {
    FossilPurgeOutput(Port.FossilPort);
}
void Close(std::uint8_t) {
    FossilDeinit(Port.FossilPort);
}
CommWaitSet WaitFds() {
    CommWaitSet w;
    w.ReadFd = FossilReadWaitFd();
    w.WriteFd = FossilWriteWaitFd();
    return w;
}

constexpr CommDriver kDriver{.Open = Open,
                             .SetRate = SetRate,
                             .Send = Send,
                             .SendString = SendString,
                             .ByteWaiting = ByteWaiting,
                             .Receive = Receive,
                             .Carrier = Carrier,
                             .Flush = Flush,
                             .PurgeOutput = PurgeOutput,
                             .Close = Close,
                             .WaitFd = FossilWaitFd,
                             .WaitFds = WaitFds,
                             .Pump = FossilPump};

} // namespace link_driver

// The serial-device driver (PortDriver 1), on CurrentPort.
namespace serial_driver {

constexpr int kClearToSendCheckMs = 10;

// Every UART port is closed first, so only the chosen one stays open.
void Open(std::uint8_t port) {
    Port.CurrentPort = port;
    UartCloseAll();
    Port.PortOpenOk = UartOpen(port, Port.RxBufferSize, Port.TxBufferSize);
}
void SetRate(std::int32_t rate) {
    UartSetLine(Port.CurrentPort, rate, 8, 'N', 1);
}
void Send(std::uint8_t b) {
    const std::uint8_t port = Port.CurrentPort;
    // Loops until clear-to-send is high and the transmitter can take a byte, pumping the device on
    // each pass.
    while (UartClearToSendLow(port) || UartTransmitterBusy(port)) {
        // The caller has gone while the byte waited: end at once, nothing more is said.
        if (!CommCarrier()) platform::EndProgram(0);
        UartPump(port);
        // Clear-to-send is a modem line without an event: it is looked at again after a
        // short pause. A full ring waits for the device to take bytes.
        bool waited = true;
        if (UartClearToSendLow(port))
            waited = WaitLine(-1, kClearToSendCheckMs);
        else if (UartTransmitterBusy(port))
            waited = WaitLine(UartFd(port), UartLineCheckMs(port));
        // False means the line-wait hook returned a negative time, and the session has given up on
        // its output.
        if (!waited) {
            // The door gives up on this output: the byte goes with what is queued.
            UartPurge(port, 'O');
            return;
        }
    }
    UartWriteByte(port, b);
}
// Send takes the first byte, waiting if it must, and UartWriteSome then takes as much of the rest
// as it will; whatever it does not take loops back through Send. For "ABCD", if UartWriteSome
// takes two bytes, 'D' is left for the next pass.
void SendString(std::string_view raw) {
    // Byte by byte only where one has to wait (a full ring, clear-to-send low).
    while (!raw.empty()) {
        Send(static_cast<std::uint8_t>(raw.front()));
        raw.remove_prefix(1);
        raw.remove_prefix(UartWriteSome(Port.CurrentPort, raw));
    }
}
bool ByteWaiting() {
    return UartByteWaiting(Port.CurrentPort);
}
std::uint8_t Receive() {
    return UartReadByte(Port.CurrentPort);
}
bool Carrier() {
    return UartCarrier(Port.CurrentPort);
}
void Flush() {
    UartWaitUntilSent(Port.CurrentPort);
}
void PurgeOutput() {
    UartPurge(Port.CurrentPort, 'O');
}
int WaitFd() {
    return UartFd(Port.CurrentPort);
}
CommWaitSet WaitFds() {
    CommWaitSet w;
    w.ReadFd = UartReadWaitFd(Port.CurrentPort);
    w.WriteFd = UartWriteWaitFd(Port.CurrentPort);
    w.CheckMs = UartLineCheckMs(Port.CurrentPort);
    return w;
}
void Pump() {
    UartPump(Port.CurrentPort);
}

constexpr CommDriver kDriver{.Open = Open,
                             .SetRate = SetRate,
                             .Send = Send,
                             .SendString = SendString,
                             .ByteWaiting = ByteWaiting,
                             .Receive = Receive,
                             .Carrier = Carrier,
                             .Flush = Flush,
                             .PurgeOutput = PurgeOutput,
                             .Close = UartClose,
                             .WaitFd = WaitFd,
                             .WaitFds = WaitFds,
                             .Pump = Pump};

} // namespace serial_driver

// Any other PortDriver value: every operation does nothing and answers 0.
namespace empty_driver {

// Any PortDriver other than 0 or 1 lands here: sends vanish, nothing is ever waiting and there is
// no carrier.
constexpr CommDriver kDriver{.Open = [](std::uint8_t) {},
                             .SetRate = [](std::int32_t) {},
                             .Send = [](std::uint8_t) {},
                             .SendString = [](std::string_view) {},
                             .ByteWaiting = [] { return false; },
                             .Receive = [] { return std::uint8_t{0}; },
                             .Carrier = [] { return false; },
                             .Flush = [] {},
                             .PurgeOutput = [] {},
                             .Close = [](std::uint8_t) {},
                             .WaitFd = [] { return -1; },
                             .WaitFds = [] { return CommWaitSet{}; },
                             .Pump = [] {}};

} // namespace empty_driver

// By PortDriver.
constexpr const CommDriver* kDrivers[] = {&link_driver::kDriver, &serial_driver::kDriver};
// These checks tie the table order to the driver constants, so reordering kDrivers fails to
// compile.
static_assert(kDrivers[kFossilDriver] == &link_driver::kDriver);
static_assert(kDrivers[kInternalDriver] == &serial_driver::kDriver);

// Override first, then the table entry, then the do-nothing driver.
const CommDriver& Driver() {
    if (gOverride) return *gOverride;
    if (Port.PortDriver < std::size(kDrivers)) return *kDrivers[Port.PortDriver];
    return empty_driver::kDriver;
}

// Keys decoded ahead of the door; a caller who floods the link waits in the driver's buffer.
constexpr std::size_t kDecodedAhead = 4096;

// Runs what the link holds through the telnet and UTF-8 decoders; telnet answers go straight
// back to the client.
void DecodeWaiting() {
    const CommDriver& d = Driver();
    std::string replies;
    // Decoding stops at 4096 keys, leaving the rest of a flood in the driver's own buffer; every
    // raw byte, telnet commands included, goes through FilterIncoming.
    while (Filter.Keys.size() < kDecodedAhead && d.ByteWaiting())
        FilterIncoming(d.Receive(), replies);
    // Telnet answers collected during this pass go out together in one string.
    d.SendString(replies);
}

} // namespace

// Only a successful open resets the decoders; the telnet and UTF-8 modes survive, and only telnet
// mode sends the greeting.
void CommOpen(std::uint8_t port) {
    const CommDriver& d = Driver();
    d.Open(port);
    if (!Port.PortOpenOk) return;
    RestartLinkFilter();
    if (Filter.Telnet) d.SendString(TelnetGreeting());
}

void CommSetRate(std::int32_t rate) {
    Driver().SetRate(rate);
}

// With the filter on, one door byte can become several raw bytes (a doubled IAC, or a UTF-8
// character of up to three bytes). They go out as one string so the character is not split.
void CommSend(std::uint8_t b) {
    if (!LinkFilterActive()) {
        Driver().Send(b);
        return;
    }
    std::string raw;
    FilterOutgoing(b, raw);
    Driver().SendString(raw);
}

// Every byte is encoded into one buffer in order, so the filter's escape-sequence state carries
// across the string before a single send.
void CommSendString(std::string_view s) {
    if (!LinkFilterActive()) {
        Driver().SendString(s);
        return;
    }
    std::string raw;
    for (char c : s)
        FilterOutgoing(static_cast<std::uint8_t>(c), raw);
    Driver().SendString(raw);
}

bool CommByteWaiting() {
    // With the filter on, the answer comes from decoded keys, not raw bytes. A link holding only a
    // telnet command answers false.
    if (!LinkFilterActive()) return Driver().ByteWaiting();
    DecodeWaiting();
    return !Filter.Keys.empty();
}

std::uint8_t CommReceive() {
    if (!LinkFilterActive()) return Driver().Receive();
    DecodeWaiting();
    // Zero both when nothing is waiting and for a real NUL key; CommByteWaiting tells them apart.
    if (Filter.Keys.empty()) return 0;
    const std::uint8_t b = Filter.Keys.front();
    Filter.Keys.pop_front();
    return b;
}

bool CommCarrier() {
    // A hangup signal counts as lost carrier without asking the driver.
    if (platform::HangupSignalled()) return false;
    return Driver().Carrier();
}

void CommFlush() {
    Driver().Flush();
}

void CommPurgeOutput() {
    Driver().PurgeOutput();
}

void CommClose(std::uint8_t port) {
    Driver().Close(port);
}

int CommWaitFd() {
    return Driver().WaitFd();
}

CommWaitSet CommWaitFds() {
    return Driver().WaitFds();
}

void CommPump() {
    Driver().Pump();
}

} // namespace zv
