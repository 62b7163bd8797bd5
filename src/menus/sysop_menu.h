// The sysop's maintenance menu over the left half of the main menu screen: delete a booth,
// lock out a caller, view (and delete) the activity log, leave. Callers below SysopLevel
// with own-booth deletion reach DeleteBoothScreen straight from the main menu.
#pragma once

#include <cstdint>
#include <string>

namespace zv {

struct SysopMenuState {
    std::uint8_t SysopItem = 1; // the highlighted item, 1..4
};
extern SysopMenuState SysopMenuData;
void ResetSysopMenuState();

// Row 12's new-booth line belongs to the main menu above this layer: the session hands it
// down at start-up (nothing is drawn without it).
void SetNewBoothsLine(void (*draw)());
void CallNewBoothsLine();

// The key cap in front of a menu item k (1..4) at column 10 of row 16 + k; with tail, the
// colours are reset after it and two blanks lead to the item's text.
std::string MenuKeyCap(int k, bool tail = true);
// The same key cap on the full menu screen, where each item row starts at column 1 after the
// row above it ends with a new line.
std::string ScreenKeyCap(int k, bool tail = true);
// The right half of the menu screen on rows 14..20 of item row k: the title box (rows
// 14-16) and the information box (rows 17-20) with the sysop's and the BBS's names.
void DrawInfoBoxPiece(int row);
// The left title box on rows 14-16 (columns 10-39) with title centred in it; with the right
// box, each of the three rows ends with a new line.
void DrawMenuTitleBox(const std::string& title, bool withRightBox);
// A small box over the item rows 17-20 (columns 10-39) with prompt on row 18 and an empty
// row 19 for the field the caller types into.
void DrawPromptBox(const std::string& prompt);

void SysopMenu();
void DrawSysopMenu();
void DrawSysopScreen();
void HighlightSysopItem();
void UnhighlightSysopItem();
// Reads keys until an item is chosen; SysopItem holds it.
void SysopMenuSelect();
// The booth list for deletion (every booth for a sysop, else the caller's own), then the
// question for the chosen booth.
void DeleteBoothScreen();
// The question and the deletion for booth n (0: nothing chosen), then the logo back.
void DeleteChosenBooth(std::uint8_t n);
// Item 2: the name field, the exempt names, the line in "VADEVOZ.LOK" and the log.
void LockOutCaller();
// Item 3: the activity log shown, logged, and deleted when the sysop says so.
void ActivityLogScreen();

} // namespace zv
