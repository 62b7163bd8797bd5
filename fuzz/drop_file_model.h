// What the drop-file targets expect of a number line, worked out from the file format's own
// rules and not from the reader: a line that is plainly a number (blanks, an optional minus, at
// most nine digits) gives its value; a line that plainly is none (empty, a byte no number
// holds, a blank after a digit) gives 0. Lines in between (a plus sign, tabs, ten digits and
// more, signs in odd places) are left to the reader's unit tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv::fuzz {

struct ExpectedNumber {
    bool Known = false;
    std::int32_t Value = 0;
};

inline ExpectedNumber ExpectedNumberOf(std::string_view s) {
    bool odd = false, digit = false, blankAfterDigit = false;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == ' ')
            blankAfterDigit = blankAfterDigit || digit;
        else if (c == '+' || c == '-' || c == '\t')
            odd = odd || c != '-';
        else
            return {true, 0}; // a byte no number holds
    }
    if (!digit || blankAfterDigit) return {true, 0};
    std::size_t i = s.find_first_not_of(' ');
    const bool negative = s[i] == '-';
    if (negative) ++i;
    const std::string_view digits = s.substr(i);
    if (odd || digits.size() > 9 || digits.find_first_not_of("0123456789") != digits.npos)
        return {};
    std::int32_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return {true, negative ? -value : value};
}

// The minutes a number of minutes gives the caller: 16 bits, clamped rather than wrapped.
inline std::int32_t ExpectedMinutes(std::int32_t value) {
    return value > 32767 ? 32767 : value < -32768 ? -32768 : value;
}

// One line of a drop file made from fuzz bytes: no line ends, no end-of-file mark, at most 255
// characters (the reader's limit).
inline std::string LineOf(std::string_view bytes) {
    std::string out;
    for (char c : bytes)
        if (c != '\r' && c != '\n' && c != '\x1a' && out.size() < 255) out.push_back(c);
    return out;
}

// The input cut at its first LF: the two texts a target places into a file of its own.
inline std::pair<std::string, std::string> TwoLines(std::string_view in) {
    const std::size_t lf = in.find('\n');
    if (lf == in.npos) return {LineOf(in), ""};
    return {LineOf(in.substr(0, lf)), LineOf(in.substr(lf + 1))};
}

} // namespace zv::fuzz
