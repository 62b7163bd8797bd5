/*
 * Supplies the test double behind FakePort: a CommDriver whose lambdas all reach one global
 * FakePort through Fake(). InstallFakePort creates a fresh fake and makes this driver the port
 * switch override, and RemoveFakePort undoes both. RemoveFakePort is also registered as a platform
 * state reset. Fake() dereferences gFake unchecked, so driver calls need a fake that is installed.
 */
#include "fake_port.h"

#include "comm/port_switch.h"
#include "platform/exit.h"
#include "platform/state.h"

#include <memory>

namespace zv {
namespace {

// Owned here and replaced whole by each install, so a test never sees the queues of an earlier
// one.
std::unique_ptr<FakePort> gFake;

// Registered during static initialisation, so every platform state reset also removes the fake.
const bool kRegistered = platform::RegisterStateReset(&RemoveFakePort);

FakePort& Fake() {
    return *gFake;
}

void Call(std::string call) {
    Fake().Calls.push_back(std::move(call));
}

void Send(std::uint8_t b) {
    // Mirrors a blocked real line: with SendBlocked set, kInternalDriver selected and no carrier,
    // the program ends with exit code 0.
    if (Fake().SendBlocked && Port.PortDriver == kInternalDriver && !CommCarrier())
        platform::EndProgram(0);
    Fake().Sent.push_back(static_cast<char>(b));
}

constexpr CommDriver kFakeDriver{
    .Open =
        [](std::uint8_t port) {
            Port.CurrentPort = port;
            // OpenOk alone decides what the switch sees in PortOpenOk; the open is recorded in
            // Calls either way.
            Port.PortOpenOk = Fake().OpenOk;
            Call("Open " + std::to_string(port));
        },
    .SetRate = [](std::int32_t rate) { Call("SetRate " + std::to_string(rate)); },
    .Send = Send,
    .SendString =
        [](std::string_view raw) {
            for (char c : raw)
                Send(static_cast<std::uint8_t>(c));
        },
    .ByteWaiting = [] { return !Fake().Incoming.empty(); },
    .Receive =
        [] {
            FakePort& f = Fake();
            // An empty queue yields 0 instead of blocking.
            if (f.Incoming.empty()) return std::uint8_t{0};
            const std::uint8_t b = f.Incoming.front();
            f.Incoming.pop_front();
            return b;
        },
    .Carrier = [] { return Fake().Carrier; },
    .Flush = [] { Call("Flush"); },
    .PurgeOutput = [] { Call("PurgeOutput"); },
    .Close = [](std::uint8_t port) { Call("Close " + std::to_string(port)); },
    .WaitFd = [] { return -1; },
    .WaitFds = [] { return CommWaitSet{}; },
    .Pump =
        [] {
            FakePort& f = Fake();
            ++f.Pumps;
            // One piece per pump; an empty piece counts as a pump and queues nothing.
            if (!f.Arriving.empty()) {
                f.Receive(f.Arriving.front());
                f.Arriving.pop_front();
            }
        },
};

} // namespace

FakePort& InstallFakePort() {
    gFake = std::make_unique<FakePort>();
    // Set after gFake exists, so no driver call can reach a null fake.
    SetCommDriverOverride(&kFakeDriver);
    return *gFake;
}

void RemoveFakePort() {
    // Clears the override only while it is still this driver, leaving any other override in place.
    if (CommDriverOverride() == &kFakeDriver) SetCommDriverOverride(nullptr);
    gFake.reset();
}

FakePort* ActiveFakePort() {
    // Null once the override points elsewhere, even while gFake is still alive.
    return CommDriverOverride() == &kFakeDriver ? gFake.get() : nullptr;
}

} // namespace zv
