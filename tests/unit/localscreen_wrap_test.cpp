// LocalScreen wraps as the PC console and BBS terminals do: writing column 80 moves the cursor
// to the next line at once (scrolling the window at its bottom), so a full 80-column line
// followed by CR LF takes two rows, as it does on the caller's terminal.
#include "localscreen/local_screen.h"
#include "test_support.h"

#include <string>

namespace zv {
namespace {

using LocalScreenWrapTest = test::DoorTest;

TEST_F(LocalScreenWrapTest, ColumnEightyWrapsAtOnce) {
    LocalScreen& s = Screen();
    s.SetWindow(1, 24);
    const std::string full(80, 'x');
    s.Write(full + "\r\nnext");
    EXPECT_EQ(s.RowText(1), full);
    EXPECT_EQ(s.RowText(2), std::string(80, ' '));
    EXPECT_EQ(s.RowText(3).substr(0, 5), "next ");

    s.GotoXY(80, 24);
    s.Write("a"); // the last cell of the window: it scrolls before the next glyph arrives
    EXPECT_EQ(s.RowText(23).substr(79), "a");
    EXPECT_EQ(s.CursorX(), 1);
    EXPECT_EQ(s.CursorY(), 24);
}

} // namespace
} // namespace zv
