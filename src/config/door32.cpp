#include "config/door32.h"
#include "platform/text.h"

#include "config/drop_files.h"
#include "config/settings.h"
#include "platform/cp437.h"
#include "platform/fdlink.h"
#include "platform/state.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace zv {

Door32Info Door32;

void ResetDoor32Info() {
    Door32 = Door32Info{};
}

namespace {

const bool kRegistered = platform::RegisterStateReset(&ResetDoor32Info);

// The handle line read strictly: a descriptor number or -1. Anything else (empty, stray
// characters, out of range) is no handle at all, never descriptor 0 by accident.
int ParseHandle(std::string_view line) {
    line = TrimBlanks(line);
    long long v = 0;
    const char* end = line.data() + line.size();
    auto [p, ec] = std::from_chars(line.data(), end, v);
    if (line.empty() || ec != std::errc() || p != end) return kBadHandle;
    if (v == kStandardStreamsHandle) return kStandardStreamsHandle;
    if (v < 0 || v > INT_MAX) return kBadHandle;
    return static_cast<int>(v);
}

} // namespace

void ReadDoor32Lines(const std::array<std::string, kDoor32Lines>& lines) {
    Door32 = Door32Info{};
    Door32.Read = true;
    const std::int32_t type = ReadNumber(TrimBlanks(lines[0]));
    Door32.CommType = static_cast<std::uint8_t>(std::clamp<std::int32_t>(type, 0, 255));
    Door32.Handle = ParseHandle(lines[1]);

    // Comm type 0 is a local session unless the handle is -1: BBS software writes 0/-1 for
    // a door it runs on its standard streams. Any other comm type is a caller on a link.
    const bool local = Door32.CommType == kDoor32Local && Door32.Handle != kStandardStreamsHandle;
    Caller.LocalMode = local;
    Caller.ComPort = local ? 0 : 1;
    Door32.OnLink = !local;

    Caller.BaudRate = ReadNumber(TrimBlanks(lines[2]));
    Caller.UserName = ProperCase(Utf8OrCp437(TrimBlanks(lines[5]))).substr(0, kMaxUserName);
    const std::int32_t security = ReadNumber(TrimBlanks(lines[7]));
    if (Caller.SecurityLevel == 0) Caller.SecurityLevel = static_cast<std::uint16_t>(security);
    // Some BBS software writes seconds here: a count past 16 bits is clamped, not wrapped.
    Caller.TimeLeft = MinutesFromDropFile(ReadNumber(TrimBlanks(lines[8])));
    switch (ReadNumber(TrimBlanks(lines[9]))) {
    case 0:
        Caller.GraphicsMode = kGraphicsPlain;
        break;
    case 3:
        Caller.GraphicsMode = kGraphicsRip;
        break;
    default:
        Caller.GraphicsMode = kGraphicsAnsi;
        break;
    }
    const std::int32_t node = ReadNumber(TrimBlanks(lines[10]));
    if (node > 0) Caller.NodeNumber = static_cast<std::uint8_t>(node);
}

void NoteDoor32Handle() {
    Door32.HandleInherited = Door32.Handle >= 0 && platform::FdIsOpen(Door32.Handle);
}

bool Door32Descriptor(int& fd) {
    if (!Door32.Read || !Door32.OnLink || Door32.Handle == kStandardStreamsHandle) return false;
    fd = Door32.HandleInherited ? Door32.Handle : kBadHandle;
    return true;
}

} // namespace zv
