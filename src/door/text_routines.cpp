/*
 * Small helpers for the door's screens: CentreWrapLine hands out one centred line per call while
 * using up the caller's text. The day-number routines convert between calendar dates and Julian
 * day numbers, with years counted from March. The frame routines draw title and separator lines
 * through the door's output calls.
 */
#include "door/text_routines.h"

#include "platform/clock.h"

#include "door/output.h"
#include "platform/cp437.h"

#include <algorithm>

namespace zv {

const std::array<std::string_view, 13> MonthNames = {
    "", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

constexpr std::size_t kShortStringMax = 255;

bool IsBreak(char c) {
    return c == ' ' || c == '-';
}

} // namespace

// Worked example, width 10 on "hello world foo": the first 10 characters end inside "world", so
// the cut backs up to just after the space. "world foo" goes back into text, and "hello " is
// padded to "  hello   ".
std::string CentreWrapLine(std::string& text, std::uint8_t width) {
    if (text.size() > kShortStringMax) text.resize(kShortStringMax);
    if (width == 0) {
        // Nothing fits: hand back nothing and drop the text, so a caller looping until the
        // text is used up still ends.
        text.clear();
        return {};
    }
    // A cut just before a space leaves that space at the front of text; dropping it keeps it out
    // of the next line.
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);

    std::string line = text;
    if (line.size() < width) {
        text.clear();
    } else {
        text.erase(0, width);
        line.resize(width);
        // A text that fits the width exactly is a clean cut too: there is nothing after it.
        bool clean =
            text.empty() || text.front() == ' ' || text.front() == '-' || text.front() == '|';
        if (!clean) {
            std::size_t keep = line.size();
            while (keep > 0 && !IsBreak(line[keep - 1]))
                --keep;
            if (keep > 0) {
                text.insert(0, line, keep, std::string::npos);
                line.resize(keep);
            } else {
                // One word longer than the width: split it after width - 1 characters (at
                // least one, so that every call takes something from the text).
                std::size_t take = std::max<std::size_t>(width - 1, 1);
                text.insert(0, line.substr(take));
                line.resize(take);
            }
        }
    }
    // Pads both sides at once, then trims one trailing character when the gap was odd: "world foo"
    // (9) in width 10 grows to 11, then becomes " world foo".
    while (line.size() < width)
        line = ' ' + line + ' ';
    if (line.size() > width) line.pop_back();
    return line;
}

// Years start in March so that the leap day is the year's last day. For 1 January 2000, month 1
// becomes month 10 of 1999, giving 693960 + 36159 + 306 + 1 + 1721119 = 2451545.
std::int32_t DayNumberOfDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    std::int64_t y = year, m = month;
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    m -= 3;
    std::int64_t century = y / 100;
    std::int64_t yearInCentury = y % 100;
    return static_cast<std::int32_t>((146097 * century) / 4 + (1461 * yearInCentury) / 4 +
                                     (153 * m + 2) / 5 + day + 1721119);
}

std::int32_t TodayDayNumber() {
    const platform::DateTime now = platform::Now();
    return DayNumberOfDate(static_cast<std::uint16_t>(now.Year),
                           static_cast<std::uint16_t>(now.Month),
                           static_cast<std::uint16_t>(now.Day));
}

// Runs the conversion above backwards. 2451545 gives century 19, year 99 and March-based month 10,
// day 1, which the month >= 10 step turns into 1 January 2000.
CalendarDate DateOfDayNumber(std::int32_t dayNumber) {
    // 64-bit, so that a damaged day number from a record cannot overflow.
    std::int64_t t = 4 * (static_cast<std::int64_t>(dayNumber) - 1721119) - 1;
    std::int64_t century = t / 146097;
    std::int64_t x = (t % 146097) | 3;
    std::int64_t yearInCentury = x / 1461;
    std::int64_t d = ((x % 1461) + 4) / 4;
    std::int64_t t2 = 5 * d - 3;
    std::int64_t month = t2 / 153;
    std::int64_t day = ((t2 % 153) + 5) / 5;
    if (month >= 10) {
        yearInCentury += 1;
        month -= 12;
    }
    month += 3;
    return {100 * century + yearInCentury, static_cast<int>(month), static_cast<int>(day)};
}

std::string FormatDayNumber(std::int32_t dayNumber) {
    const CalendarDate date = DateOfDayNumber(dayNumber);
    const std::int64_t day = date.Day;
    const std::int64_t month = date.Month;
    std::string out;
    std::string dayText = std::to_string(day);
    if (dayText.size() == 1) out += '0';
    out += dayText;
    out += '-';
    // Only a day number from before year 0 can land outside 1..12.
    out += (month >= 1 && month <= 12) ? MonthNames[static_cast<std::size_t>(month)] : "???";
    out += '-';
    std::string yearText = std::to_string(date.Year);
    // A four-digit year keeps its last two digits, so 1996 gives "96".
    out += yearText.size() > 2 ? yearText.substr(2) : std::string();
    if (out.size() > 9) out.resize(9);
    return out;
}

void SetFlagBit(std::uint8_t& flags, int bit) {
    // Out-of-range bit numbers return before any shift, leaving flags untouched.
    if (bit < 0 || bit > 7) return;
    flags = static_cast<std::uint8_t>(flags | (1u << bit));
}

void ClearFlagBit(std::uint8_t& flags, int bit) {
    if (bit < 0 || bit > 7) return;
    flags = static_cast<std::uint8_t>(flags & ~(1u << bit));
}

bool TestFlagBit(std::uint8_t flags, int bit) {
    if (bit < 0 || bit > 7) return false;
    return (flags >> bit) & 1u;
}

std::string RepeatChar(char ch, std::uint8_t count) {
    return std::string(count, ch);
}

void DrawCentredTitleBar(std::string_view text) {
    const std::string_view dash = "─"_cp;
    // Text past 255 characters is not drawn. n is the number of dashes on the left; a 20-character
    // text gets 26.
    int length = static_cast<int>(std::min(text.size(), kShortStringMax));
    int n = std::max(0, (72 - length) / 2);
    std::string bar = RepeatChar(dash[0], static_cast<std::uint8_t>(n));
    ShimmerPrint("  " + bar + std::string("┤ "_cp));
    ColourPrint(text.substr(0, static_cast<std::size_t>(length)));
    // When n is even, the right side gets one dash fewer: that 20-character text has 26 dashes on
    // the left and 25 on the right.
    if (n % 2 == 0 && !bar.empty()) bar.pop_back();
    ShimmerPrint(std::string(" ├"_cp) + bar);
    // ESC [ n D moves the cursor n columns left. bar.size() + 2 steps back over the right dashes
    // and " ├", and two more reach the text's second-to-last character.
    PutString("\x1b[" + std::to_string(bar.size() + 4) + "D");
}

void DrawSeparatorLine() {
    ShimmerPrint("  " + RepeatChar("─"_cp[0], 75));
    PutLine("");
}

} // namespace zv
