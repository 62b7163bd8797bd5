// Shared ground for the tests of the screens a caller steers with keys over the main menu (the
// sysop and setup menus, the language choice and the alias box): a door directory for the
// files, the bar's colours, and the keys run through to the end.
#pragma once

#include "input_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace zv::test {

// ESC from the caller takes the byte after it along (it might start a cursor key), so an ESC
// in the middle of the keys is sent with a byte that means nothing.
inline const std::string kEsc = "\x1bx";
// The selection bar's background.
inline constexpr int kBarBack = 1;

class MenuKeysTest : public InputDoorTest {
  protected:
    void SetUp() override {
        InputDoorTest::SetUp();
        Door.DataPath = Dir();
        // A test that runs out of keys ends as an idle caller instead of waiting for ever.
        Cfg.InactivityTimeout = 1;
        Cfg.ColourBarFore = 15;
        Cfg.ColourBarBack = kBarBack;
        Lang.HotKeys = {'Y', 'N', 'V', 'N', 'C', 'R', 'S', 'P',
                        'Q', 'D', 'L', 'G', 'E', 'A', 'C', 'L'};
    }
    // Runs f with keys from the caller; it must return (not end the session) having read
    // every key.
    template <class F> void Run(const std::string& keys, F f) {
        Port().Receive(keys);
        EXPECT_EQ(ExitCodeOf(f), -1) << "the session ended";
        EXPECT_TRUE(Port().Incoming.empty()) << "keys left unread";
    }
    static std::string Row(int r) { return Screen().RowText(r); }
};

} // namespace zv::test
