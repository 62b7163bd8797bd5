// Small text, date and flag routines shared by the booth screens and the vote database:
// centred lines cut from a long text, dates as day numbers, flag bits, frame lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

// Index 1..12 ("Jan".."Dec"); index 0 is empty.
extern const std::array<std::string_view, 13> MonthNames;

// Removes the next line (at most width characters, broken after a space or "-") from the
// front of text and returns it centred in width columns. An exhausted text gives width
// spaces.
std::string CentreWrapLine(std::string& text, std::uint8_t width);

// The day number (Julian Day Number) of a date; 1 January 2000 is 2451545.
std::int32_t DayNumberOfDate(std::uint16_t year, std::uint16_t month, std::uint16_t day);
// The calendar date of a day number. Month is 1..12 and Day 1..31 for any day from the year 0
// on; a damaged earlier day number can give other values.
struct CalendarDate {
    std::int64_t Year = 0;
    int Month = 0;
    int Day = 0;
};
CalendarDate DateOfDayNumber(std::int32_t dayNumber);
// "dd-Mon-yy", e.g. "10-Dec-96".
std::string FormatDayNumber(std::int32_t dayNumber);
// Today's day number from the system date.
std::int32_t TodayDayNumber();

// Bits 0 (lowest) to 7; other bit numbers change nothing and test false.
void SetFlagBit(std::uint8_t& flags, int bit);
void ClearFlagBit(std::uint8_t& flags, int bit);
bool TestFlagBit(std::uint8_t flags, int bit);

// count copies of ch.
std::string RepeatChar(char ch, std::uint8_t count);

// Draws text centred in a horizontal frame line on the current row and leaves the cursor on
// the second-to-last character of the text (inside a one-place key box ending the text).
void DrawCentredTitleBar(std::string_view text);
// A full-width frame line on the current row, then a line end.
void DrawSeparatorLine();

} // namespace zv
