// The console key decoder: terminal key sequences to PC key events.
#include "localscreen/console.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace zv {
namespace {

struct Key {
    int Ch, Scan;
    bool operator==(const Key&) const = default;
};
void PrintTo(const Key& k, std::ostream* os) {
    *os << "{" << k.Ch << "," << k.Scan << "}";
}

// Decodes a whole burst as the console would once the pause after it has passed.
std::vector<Key> DecodeAll(std::string_view bytes) {
    std::vector<Key> keys;
    while (!bytes.empty()) {
        DecodedKey d = DecodeConsoleKey(bytes, true);
        if (d.Used == 0) {
            ADD_FAILURE() << "no progress";
            break;
        }
        if (d.HasKey) keys.push_back({d.Key.Ch, d.Key.Scan});
        bytes.remove_prefix(d.Used);
    }
    return keys;
}

constexpr Key S(int scan) {
    return {0, scan};
}
constexpr Key C(int ch) {
    return {ch, 0};
}
constexpr Key kUp = S(72), kDown = S(80), kLeft = S(75), kRight = S(77), kHome = S(71),
              kEnd = S(79), kDel = S(83), kPgUp = S(73), kPgDn = S(81);

struct KeyCase {
    const char* Bytes;
    std::vector<Key> Keys;
};

const KeyCase kKeyCases[] = {
    // Cursor keys, normal and application mode, and with modifiers.
    {"\x1b[A", {kUp}},
    {"\x1b[B", {kDown}},
    {"\x1b[C", {kRight}},
    {"\x1b[D", {kLeft}},
    {"\x1bOA", {kUp}},
    {"\x1bOB", {kDown}},
    {"\x1bOC", {kRight}},
    {"\x1bOD", {kLeft}},
    {"\x1b[1;5A", {kUp}},
    // Home and End in their many forms.
    {"\x1b[H", {kHome}},
    {"\x1bOH", {kHome}},
    {"\x1b[1~", {kHome}},
    {"\x1b[7~", {kHome}},
    {"\x1b[F", {kEnd}},
    {"\x1bOF", {kEnd}},
    {"\x1b[4~", {kEnd}},
    {"\x1b[8~", {kEnd}},
    {"\x1b[3~", {kDel}},
    {"\x1b[3;5~", {kDel}},
    {"\x1b[5~", {kPgUp}},
    {"\x1b[6~", {kPgDn}},
    {"\x1b[2~", {S(82)}},
    // Function keys: SS3, the VT220 numbers and the Linux console's.
    {"\x1bOP", {S(59)}},
    {"\x1bOQ", {S(60)}},
    {"\x1bOR", {S(61)}},
    {"\x1bOS", {S(62)}},
    {"\x1b[1;2P", {S(59)}},
    {"\x1b[11~", {S(59)}},
    {"\x1b[12~", {S(60)}},
    {"\x1b[13~", {S(61)}},
    {"\x1b[14~", {S(62)}},
    {"\x1b[15~", {S(63)}},
    {"\x1b[17~", {S(64)}},
    {"\x1b[18~", {S(65)}},
    {"\x1b[19~", {S(66)}},
    {"\x1b[20~", {S(67)}},
    {"\x1b[21~", {S(68)}},
    {"\x1b[[A", {S(59)}},
    {"\x1b[[E", {S(63)}},
    // Alt + key as ESC + key.
    {"\x1b"
     "c",
     {S(46)}},
    {"\x1b"
     "C",
     {S(46)}},
    {"\x1bt", {S(20)}},
    {"\x1b=", {S(131)}},
    {"\x1bq", {S(16)}},
    {"\x1b"
     "a",
     {S(30)}},
    {"\x1bz", {S(44)}},
    {"\x1bm", {S(50)}},
    {"\x1b"
     "1",
     {S(120)}},
    {"\x1b"
     "0",
     {S(129)}},
    // Plain keys.
    {"a", {C('a')}},
    {"\r", {C(13)}},
    {"\x03", {C(3)}},
    {"\x7f", {C(8)}},
    {"\b", {C(8)}},
    {"\x1b", {C(27)}},
    {"\x1b\x1b[A", {C(27), kUp}},
    {"\x1bOM", {C(13)}},
    // UTF-8 becomes CP437 where it can.
    {"\xc3\xa9", {C(130)}},     // é
    {"\xe2\x95\x94", {C(201)}}, // ╔
    {"\xc3\x9f", {C(225)}},     // ß
    {"\xe2\x82\xac"
     "x",
     {C('x')}}, // € has no CP437 code: dropped
    {"\xf0\x9f\x98\x80"
     "y",
     {C('y')}},              // nor has an emoji
    {"\x80\xbfz", {C('z')}}, // stray continuation bytes
    {"\xc3"
     "A",
     {C('A')}}, // a cut sequence
    // Sequences that are no key, and what follows them.
    {"\x1b[12;40R"
     "k",
     {C('k')}},
    {"\x1b[<0;10;5M"
     "k",
     {C('k')}},
    {"\x1b[99~"
     "k",
     {C('k')}},
    {"ab\x1b[Acd", {C('a'), C('b'), kUp, C('c'), C('d')}},
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.Bytes)) << " -> "
        << ::testing::PrintToString(c.Keys);
}

// The case's bytes spelled out as a test name: "\x1b[3~" reads Esc_LBracket_3_Tilde.
std::string CaseName(const ::testing::TestParamInfo<KeyCase>& info) {
    static const std::map<unsigned char, const char*> kNamed = {
        {0x1b, "Esc"}, {'[', "LBracket"}, {'~', "Tilde"}, {';', "Semi"}, {'=', "Equals"},
        {'<', "Less"}, {'\r', "Cr"},      {'\b', "Bs"},   {0x7f, "Del"}, {0x03, "CtrlC"},
    };
    std::string name;
    bool inWord = false;
    for (const char* p = info.param.Bytes; *p; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        const bool alnum = std::isalnum(b) != 0;
        if (!name.empty() && !(alnum && inWord)) name += '_';
        if (alnum) {
            name += static_cast<char>(b);
        } else if (auto it = kNamed.find(b); it != kNamed.end()) {
            name += it->second;
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            name += {'x', kHex[b >> 4], kHex[b & 15]};
        }
        inWord = alnum;
    }
    return name.empty() ? "Nothing" : name;
}

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, DecodesToPcKeys) {
    EXPECT_EQ(DecodeAll(GetParam().Bytes), GetParam().Keys);
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeyTable, ::testing::ValuesIn(kKeyCases), CaseName);

// Until the pause has passed, the start of a sequence is awaited, never guessed.
TEST(KeyDecoder, WaitsForTheRestOfASequence) {
    for (std::string_view part :
         {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO", "\x1b[[", "\xe2", "\xe2\x95"}) {
        EXPECT_EQ(DecodeConsoleKey(part, false).Used, 0u) << part.size();
        EXPECT_GT(DecodeConsoleKey(part, true).Used, 0u) << part.size();
    }
    EXPECT_EQ(DecodeConsoleKey("\x1b", true).Key.Ch, 27);
}

// A sequence that never ends is dropped in bounded pieces, not collected for ever.
TEST(KeyDecoder, EndlessSequenceIsDropped) {
    std::string junk = "\x1b[" + std::string(10000, '1');
    DecodedKey d = DecodeConsoleKey(junk, false);
    EXPECT_GT(d.Used, 0u);
    EXPECT_LT(d.Used, 100u);
    EXPECT_FALSE(d.HasKey);
}

} // namespace
} // namespace zv
