/*
 * Converts text between UTF-8 and CP437 using the header's table and decoder. UTF-8 goes to CP437
 * in either a strict or a tolerant form. A validity check decides which reading outside text gets,
 * and CP437 bytes go back to UTF-8 glyphs for display.
 */
#include "platform/cp437.h"

#include <algorithm>

namespace zv {

std::string Utf8ToCp437(std::string_view utf8, bool* ok) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        int b = UnicodeToCp437(DecodeUtf8(utf8, i));
        if (b < 0) {
            // DecodeUtf8 has already moved i past the character, so it is dropped. ok is only ever
            // cleared, so callers must set it true beforehand.
            if (ok) *ok = false;
            continue;
        }
        out.push_back(static_cast<char>(b));
    }
    return out;
}

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t more = 0;
        char32_t least = 0;
        // Lead bytes C0, C1 and F5 and above are refused outright; they can only start overlong or
        // out-of-range sequences.
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            least = 0x10000;
        } else {
            return false;
        }
        // The lead byte and all its continuation bytes must remain; for example, a lone C3 as the
        // last byte fails here.
        if (s.size() - i <= more) return false;
        char32_t cp = b & (0x3Fu >> more);
        for (std::size_t k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // least rejects overlong forms: for example, E0 80 80 decodes to 0, which is below 0x800.
        if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        i += more + 1;
    }
    return true;
}

std::string Utf8OrCp437(std::string_view text) {
    const bool beyondAscii = std::any_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    // Pure ASCII and invalid UTF-8 are returned unchanged, the latter taken as CP437 bytes
    // already.
    if (!beyondAscii || !IsValidUtf8(text)) return std::string(text);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const int b = UnicodeToCp437(DecodeUtf8(text, i));
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

void AppendCp437AsUtf8(std::string& out, unsigned char b) {
    // Every table entry is below 0x10000, so at most three bytes are needed; for example, U+00E9
    // gives C3 A9.
    char32_t cp = b == 0 ? U' ' : kCp437ToUnicode[b];
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Cp437ToUtf8(std::string_view cp437, bool keepControls) {
    std::string out;
    out.reserve(cp437.size() * 2);
    for (char c : cp437) {
        auto b = static_cast<unsigned char>(c);
        // With keepControls, bytes 0-31 and 127 are copied raw, so escape sequences and line ends
        // survive; otherwise each becomes its glyph, and 0 becomes a blank.
        if (keepControls && (b < 32 || b == 127))
            out.push_back(c);
        else
            AppendCp437AsUtf8(out, b);
    }
    return out;
}

} // namespace zv
