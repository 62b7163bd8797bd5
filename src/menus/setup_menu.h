// The caller's setup menu over the left half of the main menu screen: the about box, the
// alias, the language, leave. Items that do not apply are drawn disabled and skipped.
#pragma once

#include <cstdint>

namespace zv {

struct SetupMenuState {
    std::uint8_t SetupItem = 1;     // the highlighted item, 1..4
    std::uint8_t SetupBarWidth = 0; // longest of the item texts + 1
};
extern SetupMenuState SetupMenuData;
void ResetSetupMenuState();

// Whether setup item 1..4 can be chosen (2 needs aliases, 3 more than one language file).
bool SetupItemAvailable(int item);

void SetupMenu();
void DrawSetupMenu();
void DrawSetupScreen();
void HighlightSetupItem();
void UnhighlightSetupItem();
// Reads keys until an item is chosen; SetupItem holds it.
void SetupMenuSelect();
// Item 2: the new alias, refused when another caller uses it.
void ChangeAlias();
// Gives the caller's new alias to every comment the caller wrote, header by header in place.
void RenameCommentAlias();

} // namespace zv
