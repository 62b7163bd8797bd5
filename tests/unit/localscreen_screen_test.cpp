// LocalScreen: console-style writes inside the window, wrapping, scrolling and clearing.
#include "localscreen/local_screen.h"
#include "localscreen/video.h"
#include "test_support.h"

#include <filesystem>

namespace zv {
namespace {

using LocalScreenTest = test::DoorTest;

std::string Row(const std::string& start) {
    return start + std::string(80 - start.size(), ' ');
}

TEST_F(LocalScreenTest, WritesWrapAtRightEdgeAndScrollOnlyTheWindow) {
    LocalScreen& s = Screen();
    s.PutText(1, 25, "status", 0x1F);
    s.SetWindow(1, 24);
    s.Write("first");
    s.GotoXY(79, 24);
    s.SetForeground(14);
    s.SetBackground(1);
    s.Write("abcd"); // "ab" at the end of row 24, then the window scrolls for "cd"

    EXPECT_EQ(s.RowText(23).substr(78), "ab");
    EXPECT_EQ(s.RowText(24), Row("cd"));
    EXPECT_EQ(s.RowText(25), Row("status")); // outside the window: not scrolled
    EXPECT_EQ(s.At(1, 25).Attr, 0x1F);
    EXPECT_EQ(s.RowText(1), Row(""));  // "first" scrolled off the top
    EXPECT_EQ(s.At(3, 24).Attr, 0x1E); // the new line is blank in the current attribute
    EXPECT_EQ(s.At(1, 24).Attr, 0x1E);
    EXPECT_EQ(s.CursorX(), 3);
    EXPECT_EQ(s.CursorY(), 24);
}

TEST_F(LocalScreenTest, ControlBytesMoveTheCursorOthersAreDrawn) {
    LocalScreen& s = Screen();
    s.Write("abc\bX\r\nY\x07\x01");
    EXPECT_EQ(s.RowText(1), Row("abX"));
    EXPECT_EQ(s.RowText(2), Row("Y\x01"));
    EXPECT_EQ(s.Bells(), 1u);
    s.Write("\r\b\b");
    EXPECT_EQ(s.CursorX(), 1); // backspace stops at the left edge
    s.GotoXY(1, 25);
    s.Write("\n");
    EXPECT_EQ(s.RowText(24), Row("")); // a line feed on the last row scrolls
    EXPECT_EQ(s.RowText(1), Row("Y\x01"));
}

TEST_F(LocalScreenTest, ClearsKeepToTheirArea) {
    LocalScreen& s = Screen();
    for (int r = 1; r <= 25; ++r)
        s.PutText(1, r, std::string(80, '#'), 7);
    s.SetWindow(1, 24);
    s.SetBackground(4);
    s.GotoXY(70, 10);
    s.ClearToEndOfLine();
    EXPECT_EQ(s.RowText(10), std::string(69, '#') + std::string(11, ' '));
    EXPECT_EQ(s.At(80, 10).Attr, 0x47);
    EXPECT_EQ(s.CursorX(), 70);

    s.ClearWindow();
    EXPECT_EQ(s.RowText(24), Row(""));
    EXPECT_EQ(s.RowText(25), std::string(80, '#'));
    EXPECT_EQ(s.CursorX(), 1);
    EXPECT_EQ(s.CursorY(), 1);

    s.ClearScreen();
    EXPECT_EQ(s.RowText(25), Row(""));
}

TEST_F(LocalScreenTest, CursorStaysInsideWindowAndScreen) {
    LocalScreen& s = Screen();
    s.SetWindow(1, 24);
    struct {
        int Col, Row, WantCol, WantRow;
    } cases[] = {{5, 25, 5, 24}, {0, 0, 1, 1}, {81, 3, 80, 3}, {-7, 300, 1, 24}};
    for (auto c : cases) {
        s.GotoXY(c.Col, c.Row);
        EXPECT_EQ(s.CursorX(), c.WantCol) << c.Col << ";" << c.Row;
        EXPECT_EQ(s.CursorY(), c.WantRow) << c.Col << ";" << c.Row;
    }
    s.Put(0, 1, 'x', 7); // outside the screen: ignored
    s.Put(81, 25, 'x', 7);
    s.PutText(79, 1, "abcd", 7); // cut at the right edge
    EXPECT_EQ(s.RowText(1).substr(78), "ab");
    EXPECT_EQ(s.RowText(2), Row(""));
}

TEST_F(LocalScreenTest, BlinkFromEitherBlinkBit) {
    LocalScreen& s = Screen();
    s.SetBackground(2);
    s.SetForeground(12 + 128);
    EXPECT_EQ(s.Attribute(), 0xAC);
    s.SetForeground(12 + 16); // the door's own colour attribute, blink in bit 4
    EXPECT_EQ(s.Attribute(), 0xAC);
    s.SetForeground(3);
    EXPECT_EQ(s.Attribute(), 0x23);
}

TEST_F(LocalScreenTest, TextFileExistsOnlyForReadableFiles) {
    WriteFile("LOGO.ANS", "x");
    std::filesystem::create_directory(Dir() + "ART");
    EXPECT_TRUE(TextFileExists("LOGO.ANS"));
    EXPECT_TRUE(TextFileExists("logo.ans")); // DOS names match in any case
    EXPECT_FALSE(TextFileExists("ART"));
    EXPECT_FALSE(TextFileExists("MISSING.ANS"));
    EXPECT_FALSE(TextFileExists(""));
}

} // namespace
} // namespace zv
