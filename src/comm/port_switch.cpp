#include "comm/port_switch.h"

#include "comm/fake_port.h"
#include "comm/fossil.h"
#include "comm/line_wait.h"
#include "comm/link_filter.h"
#include "comm/uart.h"
#include "platform/exit.h"
#include "platform/fdlink.h"
#include "platform/state.h"
#include "platform/system.h"

#include <string>

namespace zv {

PortSwitch Port;

namespace {

const bool kRegistered = platform::RegisterStateReset(&ResetPortSwitch);

bool Fossil() {
    return Port.PortDriver == kFossilDriver;
}
bool Internal() {
    return Port.PortDriver == kInternalDriver;
}

void FakeCall(FakePort& f, std::string call) {
    f.Calls.push_back(std::move(call));
}

} // namespace

void ResetPortSwitch() {
    Port = PortSwitch{};
    RemoveFakePort();
}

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

void OpenDriver(std::uint8_t port) {
    if (FakePort* f = ActiveFakePort()) {
        Port.CurrentPort = port;
        Port.PortOpenOk = f->OpenOk;
        FakeCall(*f, "Open " + std::to_string(port));
        return;
    }
    if (Fossil()) {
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
    } else if (Internal()) {
        Port.CurrentPort = port;
        UartCloseAll();
        Port.PortOpenOk = UartOpen(port, Port.RxBufferSize, Port.TxBufferSize);
    }
}

void RawSend(std::uint8_t b);

constexpr int kClearToSendCheckMs = 10;

void RawSendString(std::string_view raw) {
    // The link takes a string whole: what the door writes is mostly screens, not bytes.
    if (!ActiveFakePort() && Fossil()) {
        FossilSendString(Port.FossilPort, raw);
        return;
    }
    if (!ActiveFakePort() && Internal()) {
        // Byte by byte only where one has to wait (a full ring, clear-to-send low).
        while (!raw.empty()) {
            RawSend(static_cast<std::uint8_t>(raw.front()));
            raw.remove_prefix(1);
            raw.remove_prefix(UartWriteSome(Port.CurrentPort, raw));
        }
        return;
    }
    for (char c : raw)
        RawSend(static_cast<std::uint8_t>(c));
}

} // namespace

void CommOpen(std::uint8_t port) {
    OpenDriver(port);
    if (!Port.PortOpenOk) return;
    RestartLinkFilter();
    if (Filter.Telnet) RawSendString(TelnetGreeting());
}

void CommSetRate(std::int32_t rate) {
    if (FakePort* f = ActiveFakePort()) {
        FakeCall(*f, "SetRate " + std::to_string(rate));
        return;
    }
    if (Fossil()) {
        if (!Port.FossilKeepOpen) FossilSetRate(Port.FossilPort, rate);
    } else if (Internal()) {
        UartSetLine(Port.CurrentPort, rate, 8, 'N', 1);
    }
}

namespace {

void RawSend(std::uint8_t b) {
    if (FakePort* f = ActiveFakePort()) {
        if (f->SendBlocked && Internal() && !CommCarrier()) platform::EndProgram(0);
        f->Sent.push_back(static_cast<char>(b));
        return;
    }
    if (Fossil()) {
        FossilSend(Port.FossilPort, b);
    } else if (Internal()) {
        const std::uint8_t port = Port.CurrentPort;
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
            if (!waited) {
                // The door gives up on this output: the byte goes with what is queued.
                UartPurge(port, 'O');
                return;
            }
        }
        UartWriteByte(port, b);
    }
}

bool RawByteWaiting() {
    if (FakePort* f = ActiveFakePort()) return !f->Incoming.empty();
    if (Fossil()) return (FossilStatus(Port.FossilPort) & kFossilDataWaiting) != 0;
    if (Internal()) return UartByteWaiting(Port.CurrentPort);
    return false;
}

std::uint8_t RawReceive() {
    if (FakePort* f = ActiveFakePort()) {
        if (f->Incoming.empty()) return 0;
        const std::uint8_t b = f->Incoming.front();
        f->Incoming.pop_front();
        return b;
    }
    if (Fossil()) {
        if (!(FossilStatus(Port.FossilPort) & kFossilDataWaiting)) return 0;
        return FossilReceive(Port.FossilPort);
    }
    if (Internal()) return UartReadByte(Port.CurrentPort);
    return 0;
}

// Keys decoded ahead of the door; a caller who floods the link waits in the driver's buffer.
constexpr std::size_t kDecodedAhead = 4096;

// Runs what the link holds through the telnet and UTF-8 decoders; telnet answers go straight
// back to the client.
void DecodeWaiting() {
    std::string replies;
    while (Filter.Keys.size() < kDecodedAhead && RawByteWaiting())
        FilterIncoming(RawReceive(), replies);
    RawSendString(replies);
}

} // namespace

void CommSend(std::uint8_t b) {
    if (!LinkFilterActive()) {
        RawSend(b);
        return;
    }
    std::string raw;
    FilterOutgoing(b, raw);
    RawSendString(raw);
}

void CommSendString(std::string_view s) {
    if (!LinkFilterActive()) {
        RawSendString(s);
        return;
    }
    std::string raw;
    for (char c : s)
        FilterOutgoing(static_cast<std::uint8_t>(c), raw);
    RawSendString(raw);
}

bool CommByteWaiting() {
    if (!LinkFilterActive()) return RawByteWaiting();
    DecodeWaiting();
    return !Filter.Keys.empty();
}

std::uint8_t CommReceive() {
    if (!LinkFilterActive()) return RawReceive();
    DecodeWaiting();
    if (Filter.Keys.empty()) return 0;
    const std::uint8_t b = Filter.Keys.front();
    Filter.Keys.pop_front();
    return b;
}

bool CommCarrier() {
    if (platform::HangupSignalled()) return false;
    if (FakePort* f = ActiveFakePort()) return f->Carrier;
    if (Fossil()) return (FossilStatus(Port.FossilPort) & kFossilCarrier) != 0;
    if (Internal()) return UartCarrier(Port.CurrentPort);
    return false;
}

void CommFlush() {
    if (FakePort* f = ActiveFakePort()) {
        FakeCall(*f, "Flush");
        return;
    }
    if (Fossil())
        FossilFlushOutput(Port.FossilPort);
    else if (Internal())
        UartWaitUntilSent(Port.CurrentPort);
}

void CommPurgeOutput() {
    if (FakePort* f = ActiveFakePort()) {
        FakeCall(*f, "PurgeOutput");
        return;
    }
    if (Fossil())
        FossilPurgeOutput(Port.FossilPort);
    else if (Internal())
        UartPurge(Port.CurrentPort, 'O');
}

void CommClose(std::uint8_t port) {
    if (FakePort* f = ActiveFakePort()) {
        FakeCall(*f, "Close " + std::to_string(port));
        return;
    }
    if (Fossil())
        FossilDeinit(Port.FossilPort);
    else if (Internal())
        UartClose(port);
}

int CommWaitFd() {
    if (ActiveFakePort()) return -1;
    if (Fossil()) return FossilWaitFd();
    if (Internal()) return UartFd(Port.CurrentPort);
    return -1;
}

CommWaitSet CommWaitFds() {
    CommWaitSet w;
    if (ActiveFakePort()) return w;
    if (Fossil()) {
        w.ReadFd = FossilReadWaitFd();
        w.WriteFd = FossilWriteWaitFd();
    } else if (Internal()) {
        w.ReadFd = UartReadWaitFd(Port.CurrentPort);
        w.WriteFd = UartWriteWaitFd(Port.CurrentPort);
        w.CheckMs = UartLineCheckMs(Port.CurrentPort);
    }
    return w;
}

void CommPump() {
    if (FakePort* f = ActiveFakePort()) {
        ++f->Pumps;
        if (!f->Arriving.empty()) {
            f->Receive(f->Arriving.front());
            f->Arriving.pop_front();
        }
        return;
    }
    if (Fossil())
        FossilPump();
    else if (Internal())
        UartPump(Port.CurrentPort);
}

} // namespace zv
