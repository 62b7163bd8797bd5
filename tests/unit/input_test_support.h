// Shared ground for the key input and sysop key tests: a door test with a caller on the fake
// port, an ANSI terminal, a headless console with scripted keys and a few language strings.
#pragma once

#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/input.h"
#include "door/language.h"
#include "door/output.h"
#include "door/sysop_keys.h"
#include "fake_port.h"
#include "localscreen/console.h"
#include "localscreen/local_screen.h"
#include "platform/clock.h"
#include "test_support.h"

#include <array>
#include <map>
#include <string>

namespace zv::test {

// Puts the given strings into the language table; every other string n reads "S<n>".
inline void SetLanguageStrings(const std::map<int, std::string>& strings) {
    std::string text;
    for (int n = 1; n <= kLanguageStrings; ++n) {
        Lang.Offsets[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(text.size());
        auto it = strings.find(n);
        text += it != strings.end() ? it->second : "S" + std::to_string(n);
    }
    std::copy(text.begin(), text.end(), Lang.Text.begin());
    Lang.TextLength = static_cast<std::uint16_t>(text.size());
}

// Yes and No, the main-menu items as their digits, then letters for the other menus.
inline constexpr std::array<char, 16> kDigitHotKeys = {'Y', 'N', '1', '2', '3', '4', '5', '6',
                                                       '7', 'D', 'B', 'L', 'Q', 'A', 'C', 'G'};

class InputDoorTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        port_ = &InstallFakePort();
        ConsoleClearKeys();
        Caller.LocalMode = false;
        Caller.UserName = "Anna Caller";
        Caller.GraphicsMode = 3;
        Caller.TimeLeft = 60;
        Caller.BaudRate = 2400;
        Caller.ComPort = 1;
        Door.PortOpen = true;
        Door.SysopFullName = "Sam Sysop";
        Cfg.BracketLeft = '[';
        Cfg.BracketRight = ']';
        Cfg.ColourFrame = 1;
        Out.LocalAnsi = true;
        platform::DateTime now = platform::Now();
        Door.SessionStart = {static_cast<std::uint16_t>(now.Hour),
                             static_cast<std::uint16_t>(now.Minute),
                             static_cast<std::uint16_t>(now.Second)};
        In.LastKeyTime = ClockSeconds();
        Screen().Reset();
        Screen().SetWindow(1, 24);
        SetLanguageStrings({{78, "You have been disconnected by the sysop."},
                            {79, "Your time is up"},
                            {80, "You were idle too long."},
                            {89, "Chat mode"},
                            {90, "ESC ends"},
                            {121, "Carrier lost."},
                            {122, "Sysop kicked the caller."},
                            {123, "Caller was idle."}});
    }
    void TearDown() override {
        ConsoleClearKeys();
        RemoveFakePort();
        DoorTest::TearDown();
    }
    FakePort& Port() { return *port_; }
    std::string Log() const { return ReadFile(Cfg.FileBaseName + ".LOG"); }
    static void Console(std::string_view text) {
        for (char c : text)
            ConsolePushKey(static_cast<std::uint8_t>(c));
    }
    static void ConsoleScan(std::uint8_t scan) { ConsolePushKey(0, scan); }

  private:
    FakePort* port_ = nullptr;
};

} // namespace zv::test
