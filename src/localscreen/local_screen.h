// LocalScreen: the 80 x 25 PC text screen that everything drawn "locally" goes to. Cells hold
// a CP437 byte and a PC attribute (foreground 0-15 in bits 0-3, background in bits 4-6, blink
// in bit 7). The console presenter mirrors it onto the sysop's terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

struct Cell {
    std::uint8_t Ch = ' ';
    std::uint8_t Attr = 7;
    bool operator==(const Cell&) const = default;
};

class LocalScreen {
  public:
    static constexpr int Cols = 80;
    static constexpr int Rows = 25;

    // Blank screen in 7 on 0, window = whole screen, cursor 1;1 and visible.
    void Reset();

    // Text window, 1-based inclusive rows (columns always 1-80). Plain writes and clears of
    // the window stay inside it; the cursor is clamped into it.
    void SetWindow(int top, int bottom);
    int WindowTop() const { return top_; }
    int WindowBottom() const { return bottom_; }

    // Current text attribute. Foreground 0-15 (+128 blinks, as a PC text attribute's bit 7),
    // background 0-7.
    void SetForeground(int fg);
    void SetBackground(int bg);
    void SetAttribute(std::uint8_t attr) { attr_ = attr; }
    std::uint8_t Attribute() const { return attr_; }
    int Foreground() const { return (attr_ & 0x0F) | (attr_ & 0x80); }
    int Background() const { return (attr_ >> 4) & 0x07; }

    // Cursor, screen coordinates (1-based column, row).
    void GotoXY(int col, int row);
    int CursorX() const { return x_; }
    int CursorY() const { return y_; }
    void SetCursorVisible(bool v) { cursorVisible_ = v; }
    bool CursorVisible() const { return cursorVisible_; }

    // Console-style plain writes inside the window: CR, LF, BS (moves left, no erase) and BEL
    // (rings the console bell) act; every other byte is drawn; wrap at column 80; scroll the
    // window at its bottom.
    void Write(std::string_view text);
    void WriteChar(std::uint8_t ch);
    // Draws one byte at the cursor as a glyph (no control meaning) and advances.
    void PutGlyph(std::uint8_t ch);

    void ClearScreen();      // the whole screen in the current attribute, cursor 1;1
    void ClearWindow();      // the window in the current attribute, cursor at its top left
    void ClearToEndOfLine(); // from the cursor to column 80 in the current attribute

    // Direct cell access (status line, error boxes, tests).
    const Cell& At(int col, int row) const;
    void Put(int col, int row, std::uint8_t ch, std::uint8_t attr);
    void PutText(int col, int row, std::string_view text, std::uint8_t attr);

    // Readable text of a row (CP437 bytes, trailing blanks kept), and a UTF-8 dump.
    std::string RowText(int row) const;
    std::string Dump() const;

    // Counts changes, so the presenter can tell that something needs drawing.
    std::uint64_t Generation() const { return generation_; }
    // Number of BELs written (the presenter rings the terminal's bell for each new one).
    std::uint64_t Bells() const { return bells_; }
    void Bell() {
        ++bells_;
        ++generation_;
    }

  private:
    void Scroll();
    // Down a row, scrolling the window at its bottom.
    void LineFeed();
    std::array<Cell, Cols * Rows> cells_{};
    int top_ = 1, bottom_ = Rows;
    int x_ = 1, y_ = 1;
    std::uint8_t attr_ = 7;
    bool cursorVisible_ = true;
    std::uint64_t generation_ = 0;
    std::uint64_t bells_ = 0;
};

// The session's one local screen.
LocalScreen& Screen();

} // namespace zv
