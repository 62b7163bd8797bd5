#include "door/caller_keys.h"

#include "door/input.h"

#include <string>

namespace zv {
namespace {

constexpr std::uint8_t kIgnored = 0;

constexpr std::string_view kAnsiAll =
    "ANSI-BBS terminals (SyncTERM, NetRunner), xterm, VTE, PuTTY, rxvt, the Linux console";
constexpr std::string_view kAppMode = "xterm, VTE, PuTTY, the Linux console in application mode";
constexpr std::string_view kAnsiBbs = "ANSI-BBS terminals (SyncTERM, NetRunner)";
constexpr std::string_view kXterm = "xterm, VTE (GNOME Terminal, Konsole's xterm mode)";
constexpr std::string_view kVtTilde = "PuTTY, the Linux console, screen and tmux";
constexpr std::string_view kRxvt = "rxvt, urxvt";
constexpr std::string_view kTildeAll = "xterm, VTE, PuTTY, rxvt, the Linux console";
constexpr std::string_view kVt52 = "VT52 mode (and the door's first two-byte reading)";

constexpr CallerKeySequence kSequences[] = {
    // Cursor keys.
    {"[A", KeyUp, kAnsiAll},
    {"[B", KeyDown, kAnsiAll},
    {"[C", KeyRight, kAnsiAll},
    {"[D", KeyLeft, kAnsiAll},
    {"OA", KeyUp, kAppMode},
    {"OB", KeyDown, kAppMode},
    {"OC", KeyRight, kAppMode},
    {"OD", KeyLeft, kAppMode},
    {"A", KeyUp, kVt52},
    {"B", KeyDown, kVt52},
    {"C", KeyRight, kVt52},
    {"D", KeyLeft, kVt52},
    // Home.
    {"[H", KeyHome, "ANSI-BBS terminals (SyncTERM), xterm, VTE"},
    {"[1~", KeyHome, kVtTilde},
    {"[7~", KeyHome, kRxvt},
    {"OH", KeyHome, kAppMode},
    {"H", KeyHome, kVt52},
    // End.
    {"[F", KeyEnd, kXterm},
    {"[K", KeyEnd, kAnsiBbs},
    {"[4~", KeyEnd, kVtTilde},
    {"[8~", KeyEnd, kRxvt},
    {"OF", KeyEnd, kAppMode},
    {"K", KeyEnd, kVt52},
    // Delete.
    {"[3~", KeyDelete, kTildeAll},
    // Known keys that do nothing in the door: Insert, PgUp, PgDn, keypad 5, F1-F12.
    {"[2~", kIgnored, kTildeAll},
    {"[@", kIgnored, kAnsiBbs},
    {"[5~", kIgnored, kTildeAll},
    {"[6~", kIgnored, kTildeAll},
    {"[V", kIgnored, kAnsiBbs},
    {"[U", kIgnored, kAnsiBbs},
    {"[E", kIgnored, kXterm},
    {"[G", kIgnored, kVtTilde},
    {"OP", kIgnored, "xterm, VTE, SyncTERM, PuTTY in xterm mode (F1)"},
    {"OQ", kIgnored, "xterm, VTE, SyncTERM, PuTTY in xterm mode (F2)"},
    {"OR", kIgnored, "xterm, VTE, SyncTERM, PuTTY in xterm mode (F3)"},
    {"OS", kIgnored, "xterm, VTE, SyncTERM, PuTTY in xterm mode (F4)"},
    {"[11~", kIgnored, "PuTTY, rxvt (F1)"},
    {"[12~", kIgnored, "PuTTY, rxvt (F2)"},
    {"[13~", kIgnored, "PuTTY, rxvt (F3)"},
    {"[14~", kIgnored, "PuTTY, rxvt (F4)"},
    {"[15~", kIgnored, "xterm, VTE, PuTTY, rxvt (F5)"},
    {"[[A", kIgnored, "the Linux console (F1)"},
    {"[[B", kIgnored, "the Linux console (F2)"},
    {"[[C", kIgnored, "the Linux console (F3)"},
    {"[[D", kIgnored, "the Linux console (F4)"},
    {"[[E", kIgnored, "the Linux console (F5)"},
    {"[17~", kIgnored, kTildeAll},
    {"[18~", kIgnored, kTildeAll},
    {"[19~", kIgnored, kTildeAll},
    {"[20~", kIgnored, kTildeAll},
    {"[21~", kIgnored, kTildeAll},
    {"[23~", kIgnored, kTildeAll},
    {"[24~", kIgnored, kTildeAll},
};

// Parameter and intermediate bytes of a sequence, and its final byte.
bool IsParameter(unsigned char c) {
    return c >= 0x20 && c <= 0x3F;
}
bool IsFinal(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}

// Longer than any key: a terminal's answer or line noise, not a key.
constexpr std::size_t kLongestSequence = 24;

CallerEscape Lookup(std::string_view form, std::size_t used) {
    for (const CallerKeySequence& s : kSequences)
        if (s.Bytes == form) return {true, used, s.Key, false};
    return {true, used, KeyEscape, false};
}

// ESC [ or ESC O, parameters, final byte. b[0] is the "[" or the "O".
CallerEscape DecodeParameterised(std::string_view b) {
    const char introducer = b[0];
    // The Linux console's F1-F5: ESC [ [ and a letter.
    if (introducer == '[' && b[1] == '[') {
        if (b.size() < 3) return {};
        return Lookup(b.substr(0, 3), 3);
    }
    for (std::size_t i = 1; i < b.size(); ++i) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (IsFinal(c)) {
            const std::size_t used = i + 1;
            const std::string_view params = b.substr(1, i - 1);
            const std::size_t semicolon = params.find(';');
            const std::string_view first = params.substr(0, semicolon);
            if (c == 'R' && introducer == '[' && semicolon != std::string_view::npos)
                return {true, used, KeyEscape, true};
            std::string form(1, introducer);
            // ESC [ 3 ; 5 ~ is Delete with Ctrl, ESC [ 1 ; 5 C is Right with Ctrl: the key is
            // the one without the modifier. In the ESC O form any parameter is a modifier.
            if (introducer == '[' && (c == '~' || (first != "1" && !first.empty()))) form += first;
            form += static_cast<char>(c);
            return Lookup(form, used);
        }
        // A control or a character above 127 cannot be inside a sequence: the sequence was
        // cut short, and this byte is a key of its own.
        if (!IsParameter(c)) return {true, i, KeyEscape, false};
        if (i >= kLongestSequence) return {true, i + 1, KeyEscape, false};
    }
    return {};
}

} // namespace

std::span<const CallerKeySequence> CallerKeySequences() {
    return kSequences;
}

CallerEscape DecodeCallerSequence(std::string_view b) {
    if (b.empty()) return {};
    if (b[0] == '[' || b[0] == 'O') {
        if (b.size() == 1) return {};
        return DecodeParameterised(b);
    }
    // ESC and one more byte.
    return Lookup(b.substr(0, 1), 1);
}

} // namespace zv
