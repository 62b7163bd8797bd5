// UTF-8 callers: what the door sends in CP437 reaches the caller as UTF-8 outside escape
// sequences (one character for one byte, so columns stay as they were), and what the caller
// types in UTF-8 reaches the door as CP437, characters CP437 lacks ignored.
#include "comm/link_filter.h"
#include "comm/port_switch.h"
#include "fake_port.h"
#include "platform/cp437.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace zv {
namespace {

class Utf8Test : public test::DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        CommInit();
        Filter.Utf8 = true;
        fake_ = &InstallFakePort();
        CommOpen(1);
        fake_->Sent.clear();
    }
    std::string Sent(std::string_view cp437) {
        fake_->Sent.clear();
        CommSendString(cp437);
        return fake_->Sent;
    }
    std::string Typed(const std::string& utf8) {
        fake_->Receive(utf8);
        std::string keys;
        while (CommByteWaiting())
            keys.push_back(static_cast<char>(CommReceive()));
        return keys;
    }
    FakePort* fake_ = nullptr;
};

TEST_F(Utf8Test, OutputOutsideEscapeSequences) {
    struct Case {
        const char* What;
        std::string Cp437;
        std::string Utf8;
    };
    const std::vector<Case> cases = {
        {"box drawing", std::string("╔═╗ ▀■▄"_cp), "╔═╗ ▀■▄"},
        {"accented letters", std::string("\x82\x87\x9c"), "éç£"},
        {"colour and cursor sequences pass untouched", "\x1b[1;37;44m\x1b[12;1H\x1b[K",
         "\x1b[1;37;44m\x1b[12;1H\x1b[K"},
        {"text right after a sequence is text", std::string("\x1b[0m\xc4\x1b[D\xb3"),
         "\x1b[0m─\x1b[D│"},
        {"a two-byte escape",
         std::string("\x1b"
                     "7\x82\x1b"
                     "8"),
         "\x1b"
         "7é\x1b"
         "8"},
        {"a sequence cut short by a CP437 byte", std::string("\x1b[1\xdb"), "\x1b[1█"},
        {"an ESC followed by a CP437 byte", std::string("\x1b\xdb\x1b\x1b[0m"), "\x1b█\x1b\x1b[0m"},
        {"controls the door means stay controls", "\r\n\b\a\t", "\r\n\b\a\t"},
        {"PC glyphs of other control codes", std::string("\x01\x10\x1e\x7f"), "☺►▲⌂"},
        {"0xFF is the no-break space", std::string("\xff"), "\u00a0"},
        // The door's screens count on a clear screen homing the cursor, as on a PC terminal.
        {"clearing the screen also homes the cursor", "\x1b[2J\x1b[1J\x1b[J",
         "\x1b[2J\x1b[H\x1b[1J\x1b[J"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sent(c.Cp437), c.Utf8) << c.What;
}

TEST_F(Utf8Test, EveryCp437ByteIsOneCharacterAndTypesBackAsItself) {
    for (int b = 128; b < 256; ++b) {
        const std::string out = Sent(std::string(1, static_cast<char>(b)));
        std::size_t i = 0;
        const char32_t cp = DecodeUtf8(out, i);
        EXPECT_EQ(i, out.size()) << b << ": one character";
        EXPECT_EQ(cp, kCp437ToUnicode[static_cast<std::size_t>(b)]) << b;
        EXPECT_EQ(Typed(out), std::string(1, static_cast<char>(b))) << b;
    }
}

TEST_F(Utf8Test, InputBecomesCp437) {
    struct Case {
        const char* What;
        std::string Utf8;
        std::string Cp437;
    };
    const std::vector<Case> cases = {
        {"ASCII and cursor keys", "a1\x1b[A\r", "a1\x1b[A\r"},
        {"letters CP437 has", "Zoë é", std::string("Zo\x89 \x82")},
        {"characters CP437 lacks are ignored", "a€b😀c", "abc"},
        {"a PC glyph never becomes a control key", "☺►x", "x"},
        {"stray bytes are ignored",
         std::string("\x80"
                     "a\xff"
                     "b\xfe"),
         "ab"},
        {"overlong and surrogate forms are ignored",
         std::string("\xc0\x80\xe0\x80\x80\xed\xa0\x80q"), "q"},
        {"127 is the Backspace of UTF-8 terminals",
         "ab\x7f\b"
         "c",
         "ab\b\b"
         "c"},
        {"a character cut short is dropped, the next byte kept",
         std::string("\xc3"
                     "a\xe2\x95"
                     "b"),
         "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Typed(c.Utf8), c.Cp437) << c.What;

    // A character split across arrivals is put together.
    const std::string box = "╬";
    EXPECT_EQ(Typed(box.substr(0, 1)), "");
    EXPECT_EQ(Typed(box.substr(1)), std::string("\xce"));
}

TEST_F(Utf8Test, TelnetAndUtf8Together) {
    ResetLinkFilter();
    Filter.Telnet = Filter.Utf8 = true;
    CommOpen(1);
    fake_->Sent.clear();
    // The caller's UTF-8 inside the telnet stream; CR NUL still one Enter.
    EXPECT_EQ(Typed("\xff\xfb\x1f"
                    "é\x7f\r" +
                    std::string(1, '\0')),
              std::string("\x82\x08\r"));
    EXPECT_EQ(fake_->Sent, "\xff\xfe\x1f");
    // UTF-8 holds no 0xFF, so nothing is doubled; the no-break space goes as UTF-8.
    EXPECT_EQ(Sent(std::string("\xff")), "\u00a0");
}

TEST_F(Utf8Test, OffLeavesBytesAlone) {
    ResetLinkFilter();
    const std::string cp = std::string("╔═╗"_cp) + "\x82";
    EXPECT_EQ(Sent(cp), cp);
    EXPECT_EQ(Typed("é"), "é");
    // A CP437 terminal's 127 is its Delete key.
    EXPECT_EQ(Typed("\x7f"), "\x7f");
}

} // namespace
} // namespace zv
