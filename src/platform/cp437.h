// CP437 text: the door's own character set. Source files are UTF-8; string literals that
// hold box-drawing or other CP437 characters are converted at compile time with the _cp
// literal, so the code reads like the screen it draws:  PutString("╔══╗"_cp);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

// Unicode code point of every CP437 byte. 0-31 and 127 are the PC's glyphs for those codes.
inline constexpr std::array<char32_t, 256> kCp437ToUnicode = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

// The CP437 byte for a code point, or -1 when CP437 has none. Control codes below 32 map to
// themselves (so "\e[0m" and "\r\n" stay what they are); the PC glyphs of 1-31 also map there.
constexpr int UnicodeToCp437(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (int b = 1; b < 256; ++b)
        if (kCp437ToUnicode[static_cast<std::size_t>(b)] == cp) return b;
    return -1;
}

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input yields U+FFFD.
constexpr char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (more < 0) return 0xFFFD;
    char32_t cp = b & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

// A letter of CP437: A-Z, a-z, the accented Latin letters (128-154, 160-165) and the Greek
// ones (224-235).
constexpr bool IsCp437Letter(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 128 && b <= 154) ||
           (b >= 160 && b <= 165) || (b >= 224 && b <= 235);
}
// The capital of a CP437 letter where CP437 has one (a-z, ç ü é ä å æ ö ñ); every other byte
// as it is.
constexpr unsigned char UpperCp437(unsigned char b) {
    if (b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 'a' + 'A');
    constexpr unsigned char kPairs[][2] = {{135, 128}, {129, 154}, {130, 144}, {132, 142},
                                           {134, 143}, {145, 146}, {148, 153}, {164, 165}};
    for (const auto& p : kPairs)
        if (p[0] == b) return p[1];
    return b;
}

// Well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view s);
// Text from outside that may be UTF-8 or CP437 (a drop file's names): valid UTF-8 with
// characters beyond ASCII is converted, "?" standing for a character CP437 lacks; anything
// else is taken as CP437 already.
std::string Utf8OrCp437(std::string_view text);

// UTF-8 text to CP437; characters CP437 lacks are dropped and clear *ok when given.
std::string Utf8ToCp437(std::string_view utf8, bool* ok = nullptr);
// CP437 bytes to UTF-8, every byte (control codes included) as its PC glyph unless
// keepControls is set, in which case bytes below 32 pass through unchanged.
std::string Cp437ToUtf8(std::string_view cp437, bool keepControls = true);
// One CP437 byte appended to out as UTF-8 (its glyph; 0 becomes a blank).
void AppendCp437AsUtf8(std::string& out, unsigned char b);

namespace detail {
template <std::size_t N> struct Utf8Literal {
    char text[N]{};
    constexpr Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
};
template <std::size_t N> struct Cp437Buffer {
    char text[N]{};
    std::size_t length = 0;
};
template <Utf8Literal L> consteval auto ConvertLiteral() {
    constexpr std::size_t n = sizeof(L.text) - 1; // without the terminating NUL
    Cp437Buffer<sizeof(L.text)> out{};
    std::string_view s(L.text, n);
    std::size_t i = 0;
    while (i < n) {
        int b = UnicodeToCp437(DecodeUtf8(s, i));
        if (b < 0) throw "character without a CP437 code in a _cp literal";
        out.text[out.length++] = static_cast<char>(b);
    }
    return out;
}
template <Utf8Literal L> inline constexpr auto kConverted = ConvertLiteral<L>();
} // namespace detail

template <detail::Utf8Literal L> constexpr std::string_view operator""_cp() {
    return std::string_view(detail::kConverted<L>.text, detail::kConverted<L>.length);
}

} // namespace zv
