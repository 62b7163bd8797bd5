// DOOR32.SYS, the drop file of BBS software that hands the door an open socket or serial
// handle (or its own standard streams) instead of a COM port number. Read after DOOR.SYS and
// DORINFOn.DEF, when neither exists; it fills Caller like they do and says where the caller's
// link is.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

// Comm types of line 1.
inline constexpr std::uint8_t kDoor32Local = 0;
inline constexpr std::uint8_t kDoor32Serial = 1;
inline constexpr std::uint8_t kDoor32Telnet = 2;

// Line 2 names no descriptor: the caller is on the standard streams.
inline constexpr int kStandardStreamsHandle = -1;
// Line 2 is missing or is not a number a descriptor can have.
inline constexpr int kBadHandle = -2;

struct Door32Info {
    bool Read = false; // the caller came from DOOR32.SYS
    std::uint8_t CommType = 0;
    int Handle = kBadHandle;
    // The caller is on a link the BBS opened (Handle, or the standard streams for -1): the
    // door talks to it through the link driver whatever UseFossil says.
    bool OnLink = false;
    // Handle was an open descriptor when the drop file had been read, before the door opened
    // anything of its own (so a descriptor the door opens later is never taken for it).
    bool HandleInherited = false;
};

extern Door32Info Door32;
void ResetDoor32Info();

inline constexpr std::size_t kDoor32Lines = 11;

// Fills Caller and Door32 from the eleven lines of DOOR32.SYS (missing lines are empty).
void ReadDoor32Lines(const std::array<std::string, kDoor32Lines>& lines);
// The same from the text of the file (lines end in CR LF or LF).
void ReadDoor32Sys(std::string_view text);
// Records whether the handle named is open now; ReadDropFile calls it once the drop file is
// closed again.
void NoteDoor32Handle();
// True when the caller is on a handle of its own rather than the standard streams; fd is
// then that descriptor, or kBadHandle when it names none the door inherited.
bool Door32Descriptor(int& fd);

} // namespace zv
