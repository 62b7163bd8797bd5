// The selection loop every menu with a highlight bar shares (the main, sysop and setup menus):
// numbered items one per row, a bar on the current one, cursor keys (wrapping, passing over
// items that are not open to the caller), the item's digit or hot key, Enter or space, and
// key 3 to redraw the screen. Each menu describes itself in a BarMenu.
#pragma once

#include <cstdint>
#include <string>

namespace zv {

struct BarMenu {
    int Count = 0;                         // items 1..Count
    int Column = 0;                        // where the bar starts
    int RowOffset = 0;                     // item n is on row n + RowOffset
    std::uint8_t* Item = nullptr;          // the current item, kept by the menu's owner
    std::string (*BarText)() = nullptr;    // the current item's text in the bar
    bool (*Available)(int item) = nullptr; // nullptr: every item is open
    std::uint8_t (*TranslateKey)(std::uint8_t key) = nullptr; // hot keys to item digits
    void (*Redraw)() = nullptr; // key 3: the whole screen again (the bar follows)
    void (*Help)() = nullptr;   // "?": a help screen (the bar follows); nullptr: none
    // The main menu's own ways: the background is reset before the bar moves by a cursor
    // key; an item's digit redraws the bar even on the current item; ExtendedKey is cleared
    // when an item is chosen.
    bool ResetBackgroundFirst = false;
    bool MoveOnSameItem = false;
    bool ClearExtendedOnChoice = false;
};

void HighlightBarItem(const BarMenu& menu);
void UnhighlightBarItem(const BarMenu& menu);
// Takes the bar off the current item and puts it on item.
void MoveBar(const BarMenu& menu, int item);
// The selection loop; returns with *menu.Item the chosen item.
void RunBarMenu(const BarMenu& menu);

} // namespace zv
