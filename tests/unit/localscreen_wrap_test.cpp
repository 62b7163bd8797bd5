// LocalScreen wraps like the caller's terminal: a glyph in column 80 holds the cursor there
// and only the next glyph starts a new line, so what the sysop sees stays row for row what the
// caller sees.
#include "localscreen/local_screen.h"
#include "test_support.h"

#include <string>

namespace zv {
namespace {

using LocalScreenWrapTest = test::DoorTest;

TEST_F(LocalScreenWrapTest, FullLineFollowedByLineEndTakesOneRow) {
    LocalScreen& s = Screen();
    s.SetWindow(1, 24);
    const std::string full(80, 'x');
    s.Write(full + "\r\n" + full + "\r\nnext");
    EXPECT_EQ(s.RowText(1), full);
    EXPECT_EQ(s.RowText(2), full);
    EXPECT_EQ(s.RowText(3).substr(0, 5), "next ");
}

TEST_F(LocalScreenWrapTest, GlyphAfterColumn80StartsTheNextLine) {
    LocalScreen& s = Screen();
    s.SetWindow(1, 24);
    s.GotoXY(80, 24);
    s.Write("a");
    EXPECT_EQ(s.CursorX(), 80); // held in the last column: the window has not scrolled
    EXPECT_EQ(s.RowText(24).substr(79), "a");
    s.Write("b"); // now the line ends and the window scrolls
    EXPECT_EQ(s.RowText(23).substr(79), "a");
    EXPECT_EQ(s.RowText(24).substr(0, 2), "b ");
    EXPECT_EQ(s.CursorX(), 2);
}

TEST_F(LocalScreenWrapTest, CursorMovesCancelTheHeldWrap) {
    struct Case {
        const char* name;
        void (*act)(LocalScreen&);
        int col, row;
    };
    const Case cases[] = {
        {"carriage return", [](LocalScreen& s) { s.Write("\r"); }, 1, 5},
        {"line feed", [](LocalScreen& s) { s.Write("\n"); }, 80, 6},
        {"backspace", [](LocalScreen& s) { s.Write("\b"); }, 79, 5},
        {"cursor position", [](LocalScreen& s) { s.GotoXY(10, 5); }, 10, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalScreen& s = Screen();
        s.Reset();
        s.SetWindow(1, 24);
        s.GotoXY(80, 5);
        s.Write("a");
        c.act(s);
        s.Write("z");
        EXPECT_EQ(s.At(c.col, c.row).Ch, 'z');
        EXPECT_EQ(s.RowText(7), std::string(80, ' ')); // no extra line was started
    }
}

} // namespace
} // namespace zv
