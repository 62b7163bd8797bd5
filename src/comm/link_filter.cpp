#include "comm/link_filter.h"

#include "platform/cp437.h"
#include "platform/state.h"

#include <algorithm>

namespace zv {

LinkFilter Filter;

namespace {

const bool kRegistered = platform::RegisterStateReset(&ResetLinkFilter);

constexpr std::uint8_t kEsc = 27;

bool Known(std::uint8_t option) {
    return option == kOptBinary || option == kOptEcho || option == kOptSuppressGoAhead;
}

void Reply(std::string& out, std::uint8_t command, std::uint8_t option) {
    out.push_back(static_cast<char>(kTelnetIac));
    out.push_back(static_cast<char>(command));
    out.push_back(static_cast<char>(option));
}

// An answer only when the state changes or an unknown option is refused, so two ends that
// follow the same rule never loop.
void Negotiate(std::uint8_t command, std::uint8_t option, std::string& replies) {
    const bool known = Known(option);
    switch (command) {
    case kTelnetDo:
        if (!known)
            Reply(replies, kTelnetWont, option);
        else if (!Filter.OursOn[option]) {
            Filter.OursOn[option] = true;
            Reply(replies, kTelnetWill, option);
        }
        break;
    case kTelnetDont:
        if (known && Filter.OursOn[option]) {
            Filter.OursOn[option] = false;
            Reply(replies, kTelnetWont, option);
        }
        break;
    case kTelnetWill:
        // The client may send binary and suppress go-ahead; echoing is the door's job.
        if (option == kOptBinary || option == kOptSuppressGoAhead) {
            if (!Filter.TheirsOn[option]) {
                Filter.TheirsOn[option] = true;
                Reply(replies, kTelnetDo, option);
            }
        } else {
            Reply(replies, kTelnetDont, option);
        }
        break;
    case kTelnetWont:
        if (known && Filter.TheirsOn[option]) {
            Filter.TheirsOn[option] = false;
            Reply(replies, kTelnetDont, option);
        }
        break;
    default:
        break;
    }
}

void PushKey(std::uint8_t b) {
    Filter.Keys.push_back(b);
}

// One byte of the caller's text (after telnet framing) to CP437 keys.
void DecodeUtf8Byte(std::uint8_t b) {
    std::string& part = Filter.Utf8Partial;
    if (!part.empty()) {
        if ((b & 0xC0) == 0x80) {
            part.push_back(static_cast<char>(b));
            const auto lead = static_cast<std::uint8_t>(part[0]);
            const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (part.size() < need) return;
            std::size_t i = 0;
            const char32_t cp = DecodeUtf8(part, i);
            part.clear();
            const bool shortest = need == 2   ? cp >= 0x80
                                  : need == 3 ? cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)
                                              : cp >= 0x10000 && cp <= 0x10FFFF;
            const int c = shortest ? UnicodeToCp437(cp) : -1;
            // Only characters CP437 shows: a PC glyph of a control code (U+263A for 1 ...)
            // must not arrive as that control key.
            if (c >= 128) PushKey(static_cast<std::uint8_t>(c));
            return;
        }
        part.clear(); // a character cut short is dropped; b starts afresh
    }
    if (b == 127)
        PushKey(8); // the Backspace key of UTF-8 terminals (xterm, VTE, PuTTY, most telnet clients)
    else if (b < 0x80)
        PushKey(b);
    else if (b >= 0xC2 && b <= 0xF4)
        part.push_back(static_cast<char>(b));
    // Anything else cannot start a UTF-8 character and is ignored.
}

void DecodeText(std::uint8_t b) {
    if (Filter.Utf8)
        DecodeUtf8Byte(b);
    else
        PushKey(b);
}

void DecodeTelnetData(std::uint8_t b) {
    // CR NUL and CR LF are one Enter.
    if (Filter.AfterCr && (b == 0 || b == '\n')) {
        Filter.AfterCr = false;
        return;
    }
    Filter.AfterCr = b == '\r';
    DecodeText(b);
}

// What a CP437 terminal shows as a glyph although it is below 32 (or 127); the others are
// the controls the door means as controls.
bool ControlKeptAsIs(std::uint8_t b) {
    return b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 12 || b == 13 || b == kEsc;
}

void EncodeUtf8(std::uint8_t b, std::string& raw) {
    using S = LinkFilter::EscapeOut;
    switch (Filter.OutState) {
    case S::Escape:
        Filter.OutState = S::Text;
        if (b >= 0x20 && b < 0x7F) {
            raw.push_back(static_cast<char>(b));
            if (b == '[') Filter.OutState = S::Csi;
            Filter.CsiParams.clear();
            return;
        }
        break; // a control or a CP437 character after ESC is text
    case S::Csi:
        if (b >= 0x20 && b < 0x80) {
            raw.push_back(static_cast<char>(b));
            if (b < 0x40) {
                if (Filter.CsiParams.size() < 16) Filter.CsiParams.push_back(static_cast<char>(b));
                return;
            }
            if (b <= 0x7E) Filter.OutState = S::Text;
            // A PC terminal homes the cursor when it clears the screen and the door's screens
            // count on it; the terminals UTF-8 callers use do not.
            if (b == 'J' && Filter.CsiParams == "2") raw += "\x1b[H";
            return;
        }
        // A control or a CP437 character ends a broken sequence: it is text again.
        Filter.OutState = S::Text;
        break;
    case S::Text:
        break;
    }
    if (b == kEsc) {
        Filter.OutState = S::Escape;
        raw.push_back(static_cast<char>(b));
    } else if ((b < 32 && ControlKeptAsIs(b)) || (b >= 32 && b < 127)) {
        raw.push_back(static_cast<char>(b));
    } else {
        AppendCp437AsUtf8(raw, b);
    }
}

} // namespace

void ResetLinkFilter() {
    Filter = LinkFilter{};
}

void RestartLinkFilter() {
    const bool telnet = Filter.Telnet;
    const bool utf8 = Filter.Utf8;
    Filter = LinkFilter{};
    Filter.Telnet = telnet;
    Filter.Utf8 = utf8;
}

bool LinkFilterActive() {
    return Filter.Telnet || Filter.Utf8;
}

std::size_t WholeUnitsPrefix(std::string_view raw, std::size_t most) {
    std::size_t end = 0;
    while (end < raw.size()) {
        const auto b = static_cast<std::uint8_t>(raw[end]);
        std::size_t unit = 1;
        if (Filter.Telnet && b == kTelnetIac && end + 1 < raw.size()) {
            const auto c = static_cast<std::uint8_t>(raw[end + 1]);
            unit = c >= kTelnetWill && c <= kTelnetDont ? 3 : 2;
        } else if (Filter.Telnet && b == kTelnetIac) {
            unit = 2;
        } else if (Filter.Utf8 && b >= 0xC0) {
            unit = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        }
        unit = std::min(unit, raw.size() - end);
        if (end > 0 && end + unit > most) break;
        end += unit;
    }
    return end;
}

void FilterOutgoing(std::uint8_t b, std::string& raw) {
    if (Filter.Utf8) {
        // UTF-8 never holds a 0xFF byte, so nothing needs doubling for telnet.
        EncodeUtf8(b, raw);
        return;
    }
    raw.push_back(static_cast<char>(b));
    if (Filter.Telnet && b == kTelnetIac) raw.push_back(static_cast<char>(kTelnetIac));
}

void FilterIncoming(std::uint8_t b, std::string& replies) {
    if (!Filter.Telnet) {
        DecodeText(b);
        return;
    }
    using S = LinkFilter::TelnetIn;
    switch (Filter.InState) {
    case S::Data:
        if (b == kTelnetIac)
            Filter.InState = S::Iac;
        else
            DecodeTelnetData(b);
        return;
    case S::Iac:
        Filter.InState = S::Data;
        if (b == kTelnetIac) {
            DecodeTelnetData(b); // IAC IAC is one 0xFF byte
        } else if (b >= kTelnetWill) {
            Filter.PendingCommand = b;
            Filter.InState = S::Option;
        } else if (b == kTelnetSb) {
            Filter.InState = S::Sub;
        }
        // Any other command (NOP, go-ahead, break ...) carries nothing for the door.
        return;
    case S::Option:
        Filter.InState = S::Data;
        Negotiate(Filter.PendingCommand, b, replies);
        return;
    case S::Sub:
        if (b == kTelnetIac) Filter.InState = S::SubIac;
        return;
    case S::SubIac:
        if (b == kTelnetSe) {
            Filter.InState = S::Data;
        } else if (b == kTelnetIac) {
            Filter.InState = S::Sub; // a doubled 0xFF inside the subnegotiation
        } else {
            // A subnegotiation never closed: take this as the command it starts.
            Filter.InState = S::Iac;
            FilterIncoming(b, replies);
        }
        return;
    }
}

std::string TelnetGreeting() {
    std::string out;
    Reply(out, kTelnetWill, kOptEcho);
    Reply(out, kTelnetWill, kOptSuppressGoAhead);
    Filter.OursOn[kOptEcho] = true;
    Filter.OursOn[kOptSuppressGoAhead] = true;
    return out;
}

} // namespace zv
