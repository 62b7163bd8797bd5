/*
 * Runs a highlight-bar menu that a BarMenu describes. The bar is drawn on *menu.Item, and cursor
 * keys move it with wraparound, passing over closed items. The loop returns when a digit, Enter or
 * space picks an item, and the choice is left in *menu.Item. Drawing always uses the current
 * *menu.Item, so MoveBar unhighlights before storing the new item and highlights after.
 */
#include "menus/bar_menu.h"

#include "config/settings.h"
#include "door/input.h"
#include "door/output.h"
#include "platform/text.h"

namespace zv {

namespace {

bool Open(const BarMenu& menu, int item) {
    return !menu.Available || menu.Available(item);
}

// The next open item from the current one, one step at a time in direction step (+1 down,
// -1 up), wrapping at both ends.
int NextOpenItem(const BarMenu& menu, int step) {
    // The walk stops if it gets back to the start item, so when no other item is open the bar
    // stays put. For example, with Count 7, stepping up from item 1 gives item 7.
    int item = *menu.Item;
    do {
        item += step;
        if (item < 1) item = menu.Count;
        if (item > menu.Count) item = 1;
    } while (!Open(menu, item) && item != *menu.Item);
    return item;
}

} // namespace

void HighlightBarItem(const BarMenu& menu) {
    MoveCursor(menu.Column, *menu.Item + menu.RowOffset);
    SetColour(Cfg.ColourBarFore, Cfg.ColourBarBack);
    PutString(menu.BarText());
}

void UnhighlightBarItem(const BarMenu& menu) {
    MoveCursor(menu.Column, *menu.Item + menu.RowOffset);
    SetBackground(0);
    ColourPrint(menu.BarText());
}

void MoveBar(const BarMenu& menu, int item) {
    UnhighlightBarItem(menu);
    *menu.Item = static_cast<std::uint8_t>(item);
    HighlightBarItem(menu);
}

void RunBarMenu(const BarMenu& menu) {
    HighlightBarItem(menu);
    while (true) {
        In.ExtendedKey = false;
        std::uint8_t key = UpperAscii(GetKey());
        if (menu.TranslateKey) key = menu.TranslateKey(key);

        if (key == KeyRedraw) {
            menu.Redraw();
            HighlightBarItem(menu);
        } else if (key >= '1' && key <= '0' + menu.Count) {
            const int item = key - '0';
            if (!Open(menu, item)) continue;
            if (menu.MoveOnSameItem || item != *menu.Item) MoveBar(menu, item);
            break;
        } else if (key == KeyEnter || key == ' ') {
            break;
        } else if (key == KeyUp || key == KeyLeft || key == KeyDown || key == KeyRight) {
            if (menu.ResetBackgroundFirst) SetBackground(0);
            MoveBar(menu, NextOpenItem(menu, key == KeyUp || key == KeyLeft ? -1 : 1));
        } else if (key == '?' && menu.Help) {
            menu.Help();
            HighlightBarItem(menu);
        }
    }
    // ExtendedKey is cleared before every key read and, for menus that ask, once more after the
    // choice, so a cursor key does not leak into what runs next.
    if (menu.ClearExtendedOnChoice) In.ExtendedKey = false;
}

} // namespace zv
