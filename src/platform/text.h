// Small text helpers shared by every layer: ASCII case, and the blanks around sysop-written
// text (configuration source, language source, drop files).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

// The ASCII letter in upper case; every other byte (CP437 letters included) as it is.
constexpr char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// The same for a key as the door reads it.
constexpr std::uint8_t UpperAscii(std::uint8_t k) {
    return k >= 'a' && k <= 'z' ? static_cast<std::uint8_t>(k - 'a' + 'A') : k;
}
inline std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = UpperAscii(c);
    return out;
}

// Without the blanks, tabs and carriage returns at either end.
constexpr std::string_view TrimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Without the spaces at the end (names and fields padded with blanks).
constexpr std::string_view TrimTrailingSpaces(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Equal but for the case of ASCII letters.
constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

} // namespace zv
