// The caller's key sequences: what the bytes after an ESC from the caller's terminal mean.
// One table (caller_keys.cpp) lists every sequence the door knows, with the terminals that
// send it; GetKey reads the bytes with its waits and asks DecodeCallerSequence what they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zv {

// One known sequence, written as the bytes after the ESC with any modifier parameter taken
// out ("[1;5C" is looked up as "[C", "[3;2~" as "[3~"). Key 0: the key is known and does
// nothing in the door (Insert, PgUp, PgDn, the F-keys).
struct CallerKeySequence {
    std::string_view Bytes;
    std::uint8_t Key;
    std::string_view SentBy;
};
std::span<const CallerKeySequence> CallerKeySequences();

// What the bytes after a caller's ESC make so far.
struct CallerEscape {
    // False: the bytes may be the start of a longer sequence; wait for more.
    bool Complete = false;
    // Bytes of `afterEsc` that belong to the sequence; the rest are keys of their own.
    std::size_t Used = 0;
    // The canonical key (27 for a sequence the door does not know, 0 for a known key that
    // does nothing).
    std::uint8_t Key = 27;
    // A cursor-position report (ESC [ row ; column R): no key, but the start-up's ANSI test
    // reads the reply as ESC followed by "R".
    bool PositionReport = false;
};
CallerEscape DecodeCallerSequence(std::string_view afterEsc);

} // namespace zv
