#include "platform/cp437.h"

namespace zv {

std::string Utf8ToCp437(std::string_view utf8, bool* ok) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        int b = UnicodeToCp437(DecodeUtf8(utf8, i));
        if (b < 0) {
            if (ok) *ok = false;
            continue;
        }
        out.push_back(static_cast<char>(b));
    }
    return out;
}

void AppendCp437AsUtf8(std::string& out, unsigned char b) {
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
        if (keepControls && (b < 32 || b == 127))
            out.push_back(c);
        else
            AppendCp437AsUtf8(out, b);
    }
    return out;
}

} // namespace zv
