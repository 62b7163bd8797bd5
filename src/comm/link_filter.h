// What lies between the port switch and the drivers for the links of today's BBS software:
// telnet framing for a door that inherits a raw telnet connection (/T), and CP437 <-> UTF-8
// for a caller whose terminal speaks UTF-8 (/U). The rest of the door keeps sending and
// reading CP437 bytes; the local screen, files and logs never see anything else.
//
// With neither mode on, the switch passes bytes through untouched (BBS software that runs a
// door on its standard streams decodes telnet itself).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace zv {

// Telnet commands and the options this door knows.
inline constexpr std::uint8_t kTelnetSe = 240;
inline constexpr std::uint8_t kTelnetSb = 250;
inline constexpr std::uint8_t kTelnetWill = 251;
inline constexpr std::uint8_t kTelnetWont = 252;
inline constexpr std::uint8_t kTelnetDo = 253;
inline constexpr std::uint8_t kTelnetDont = 254;
inline constexpr std::uint8_t kTelnetIac = 255;
inline constexpr std::uint8_t kOptBinary = 0;
inline constexpr std::uint8_t kOptEcho = 1;
inline constexpr std::uint8_t kOptSuppressGoAhead = 3;

struct LinkFilter {
    // Copied from the settings by the door initialisation before the port opens (this layer
    // cannot see them).
    bool Telnet = false;
    bool Utf8 = false;

    // Telnet input: where the decoder stands, and a CR whose NUL or LF is still to come.
    enum class TelnetIn : std::uint8_t { Data, Iac, Option, Sub, SubIac } InState = TelnetIn::Data;
    std::uint8_t PendingCommand = 0;
    bool AfterCr = false;
    // Options in force: ours (we echo, we suppress go-ahead, we send binary) and the client's.
    bool OursOn[4] = {};
    bool TheirsOn[4] = {};

    // UTF-8 input: the bytes of a character still arriving.
    std::string Utf8Partial;
    // UTF-8 output: inside an escape sequence (bytes pass untouched).
    enum class EscapeOut : std::uint8_t { Text, Escape, Csi } OutState = EscapeOut::Text;
    std::string CsiParams; // of the sequence being sent

    // Keys decoded from the link, in CP437, not yet taken.
    std::deque<std::uint8_t> Keys;
};

extern LinkFilter Filter;
// Both modes off, every decoder state cleared.
void ResetLinkFilter();
// A fresh connection: decoder states cleared, the modes kept.
void RestartLinkFilter();

bool LinkFilterActive();

// How much of `raw` (bytes as FilterOutgoing made them, starting on a whole character or
// command) may go out in one write of at most `most` bytes without cutting a UTF-8 character
// (/U) or a telnet command (/T) in two: a host that decodes each read of its pty on its own
// would show a cut character as garbage. At least the first whole one, even past `most`.
std::size_t WholeUnitsPrefix(std::string_view raw, std::size_t most);

// The raw bytes that carry one byte the door sends.
void FilterOutgoing(std::uint8_t b, std::string& raw);
// Takes one raw byte from the link: decoded keys join Filter.Keys, telnet answers that must go
// back to the client are appended to replies (raw bytes, sent as they are).
void FilterIncoming(std::uint8_t b, std::string& replies);
// The opening of a telnet session: the door will echo and suppresses go-ahead, which puts
// the client in character mode. Marks both options on.
std::string TelnetGreeting();

} // namespace zv
