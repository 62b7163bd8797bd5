// The fake port for unit tests: a driver the port switch takes in front of its driver table
// (SetCommDriverOverride), so while it is installed every port switch operation goes to it,
// whatever PortDriver says: sent bytes collect in Sent, CommReceive takes bytes from Incoming,
// CommCarrier answers Carrier. Every test's state reset removes it (ResetPortSwitch alone takes
// it off the switch). Never part of the shipped program.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct FakePort {
    std::string Sent;
    std::deque<std::uint8_t> Incoming;
    bool Carrier = true;
    // What CommOpen reports in PortOpenOk.
    bool OpenOk = true;
    // The line makes CommSend wait (clear-to-send low): on the serial-device driver with no
    // carrier CommSend then ends the program with exit code 0, as the real driver does.
    bool SendBlocked = false;
    // The other operations, in order: "Open 1", "SetRate 2400", "Flush", "PurgeOutput",
    // "Close 1".
    std::vector<std::string> Calls;
    int Pumps = 0;

    // Pieces still on the line: each pump of the port lets the next one arrive, as separate
    // reads from a slow link (an empty piece is a pump with nothing new).
    std::deque<std::string> Arriving;

    // Queues bytes as if the caller had typed them.
    void Receive(std::string_view bytes) {
        Incoming.insert(Incoming.end(), bytes.begin(), bytes.end());
    }
};

// Installs a fresh fake (replacing any earlier one) and returns it.
FakePort& InstallFakePort();
void RemoveFakePort();
// The installed fake, or nullptr.
FakePort* ActiveFakePort();

} // namespace zv
