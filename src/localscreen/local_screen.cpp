/*
 * Keeps the session's single 80 x 25 screen as a flat row-major array of cells and carries out the
 * window, attribute, cursor and write operations on it. Plain writes go through WriteChar, which
 * handles CR, LF, BS and BEL itself and hands every other byte to PutGlyph; PutGlyph wraps into
 * LineFeed, which scrolls only the rows of the window. Most changes to cells, cursor or window
 * bump generation_, so a presenter comparing Generation() can tell a redraw is due; the attribute
 * setters do not bump it. The screen is cleared back to its defaults through the platform's
 * state-reset registry.
 */
#include "localscreen/local_screen.h"

#include "platform/cp437.h"
#include "platform/state.h"

#include <algorithm>

namespace zv {
namespace {

LocalScreen gScreen;

void ResetScreen() {
    gScreen.Reset();
}
// Registering at static initialisation makes every platform state reset also reset the screen;
// Screen() names kRegistered so the variable is used.
const bool kRegistered = platform::RegisterStateReset(&ResetScreen);

// Converts a 1-based column and row to the array index, row-major: column 1, row 2 gives 80;
// column 80, row 25 gives 1999. There is no bounds check, so callers must pass coordinates already
// in range.
std::size_t Index(int col, int row) {
    return static_cast<std::size_t>((row - 1) * LocalScreen::Cols + (col - 1));
}

} // namespace

LocalScreen& Screen() {
    (void)kRegistered;
    return gScreen;
}

// Neither bells_ nor generation_ is cleared, and generation_ is bumped so a presenter still sees
// the reset as a change.
void LocalScreen::Reset() {
    cells_.fill(Cell{});
    top_ = 1;
    bottom_ = Rows;
    x_ = 1;
    y_ = 1;
    attr_ = 7;
    cursorVisible_ = true;
    ++generation_;
}

// Both bounds are clamped first, so SetWindow(0, 30) becomes rows 1-25, while SetWindow(20, 10) is
// ignored and the old window stays. Only the cursor's row is pulled into the new window; its
// column is untouched.
void LocalScreen::SetWindow(int top, int bottom) {
    top = std::clamp(top, 1, Rows);
    bottom = std::clamp(bottom, 1, Rows);
    if (top > bottom) return;
    top_ = top;
    bottom_ = bottom;
    y_ = std::clamp(y_, top_, bottom_);
    ++generation_;
}

// Example: fg 0x1C keeps the background bits, takes 0x0C as the colour and sets blink from bit 4,
// giving background | 0x8C.
void LocalScreen::SetForeground(int fg) {
    // Bit 4 (the door's blink bit) is accepted as well as the PC's bit 7.
    bool blink = (fg & 0x80) || (fg & 0x10);
    attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (fg & 0x0F) | (blink ? 0x80 : 0));
}

void LocalScreen::SetBackground(int bg) {
    // The mask 0x8F keeps foreground and blink, and only the low three bits of bg count, so bg 9
    // sets background 1.
    attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((bg & 0x07) << 4));
}

void LocalScreen::GotoXY(int col, int row) {
    x_ = std::clamp(col, 1, Cols);
    // The row is clamped into the window rather than the whole screen, so GotoXY cannot leave the
    // window.
    y_ = std::clamp(row, top_, bottom_);
    ++generation_;
}

// Copies rows top+1..bottom up by one and blanks the bottom row in the current attribute; rows
// outside the window never move. Scroll does not bump generation_ itself, so its callers must.
void LocalScreen::Scroll() {
    for (int r = top_; r < bottom_; ++r)
        for (int c = 1; c <= Cols; ++c)
            cells_[Index(c, r)] = cells_[Index(c, r + 1)];
    for (int c = 1; c <= Cols; ++c)
        cells_[Index(c, bottom_)] = Cell{' ', attr_};
}

void LocalScreen::LineFeed() {
    if (y_ < bottom_)
        ++y_;
    else
        Scroll();
}

void LocalScreen::PutGlyph(std::uint8_t ch) {
    // The cursor can sit outside the window only if the window was set around it; draw
    // inside the window regardless.
    y_ = std::clamp(y_, top_, bottom_);
    cells_[Index(x_, y_)] = Cell{ch, attr_};
    // A glyph in column 80 wraps at once: the cursor goes to column 1 of the next row, scrolling
    // if it was on the window's bottom row.
    if (++x_ > Cols) {
        x_ = 1;
        LineFeed();
    }
    ++generation_;
}

void LocalScreen::WriteChar(std::uint8_t ch) {
    switch (ch) {
    case '\r':
        x_ = 1;
        break;
    case '\n':
        LineFeed();
        break;
    case '\b':
        if (x_ > 1) --x_;
        break;
    // Bell() bumps generation_ itself, and PutGlyph does too, so these two cases return instead of
    // reaching the shared bump below.
    case 7:
        Bell();
        return;
    default:
        PutGlyph(ch);
        return;
    }
    ++generation_;
}

void LocalScreen::Write(std::string_view text) {
    for (char c : text)
        WriteChar(static_cast<std::uint8_t>(c));
}

void LocalScreen::ClearScreen() {
    // The fill covers all 25 rows regardless of the window, but the cursor goes to the window's
    // top row, which is row 1 only when the window starts there.
    cells_.fill(Cell{' ', attr_});
    x_ = 1;
    y_ = top_;
    ++generation_;
}

void LocalScreen::ClearWindow() {
    for (int r = top_; r <= bottom_; ++r)
        for (int c = 1; c <= Cols; ++c)
            cells_[Index(c, r)] = Cell{' ', attr_};
    x_ = 1;
    y_ = top_;
    ++generation_;
}

void LocalScreen::ClearToEndOfLine() {
    // Clears only the cursor's row from its column onward; the cursor does not move.
    for (int c = x_; c <= Cols; ++c)
        cells_[Index(c, y_)] = Cell{' ', attr_};
    ++generation_;
}

const Cell& LocalScreen::At(int col, int row) const {
    // Out-of-range coordinates get this shared default cell (a space in attribute 7) instead of
    // indexing past the array.
    static const Cell kOutside{};
    if (col < 1 || col > Cols || row < 1 || row > Rows) return kOutside;
    return cells_[Index(col, row)];
}

void LocalScreen::Put(int col, int row, std::uint8_t ch, std::uint8_t attr) {
    // Ignores the window, the cursor and the current attribute; coordinates off the screen are
    // dropped silently.
    if (col < 1 || col > Cols || row < 1 || row > Rows) return;
    cells_[Index(col, row)] = Cell{ch, attr};
    ++generation_;
}

void LocalScreen::PutText(int col, int row, std::string_view text, std::uint8_t attr) {
    // Text running past column 80 is cut off by Put's bounds check rather than wrapping.
    for (char c : text)
        Put(col++, row, static_cast<std::uint8_t>(c), attr);
}

std::string LocalScreen::RowText(int row) const {
    std::string s;
    // An out-of-range row gives an empty string; any valid row gives exactly 80 bytes.
    if (row < 1 || row > Rows) return s;
    for (int c = 1; c <= Cols; ++c)
        s.push_back(static_cast<char>(cells_[Index(c, row)].Ch));
    return s;
}

std::string LocalScreen::Dump() const {
    std::string out;
    for (int r = 1; r <= Rows; ++r) {
        for (int c = 1; c <= Cols; ++c)
            AppendCp437AsUtf8(out, cells_[Index(c, r)].Ch);
        out.push_back('\n');
    }
    return out;
}

} // namespace zv
