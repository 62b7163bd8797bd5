// The main menu: logo, new-booth line, seven items with key caps, the title and information
// boxes, the selection loop and its help screen.
#pragma once

#include <string>

namespace zv {

// Row 12: how many booths the caller has not voted in yet.
void NewBoothsLine();
// Rows 12 and 14-20 (logo and borders are not redrawn).
void DrawMainMenu();
// The seven item rows only, texts padded to a fixed width (the sysop and setup menus give the
// left side back with it).
void RedrawMenuItems();
void HighlightMenuItem();
void UnhighlightMenuItem();
// The selection loop; returns with Session.MenuItem set to the chosen item.
void MainMenu();
// Rows 4-11: LOGO.ANS when the sysop supplies one, else the built-in logo.
void ShowLogo();
// The help screen ("?" in the menu).
void MainMenuHelp();

// Item 6 is the about box when there is neither an alias nor a language to set up (else it
// opens the setup menu).
bool ItemSixIsAbout();
// Whether items 3 and 5 are open to this caller.
bool MenuItemAvailable(int item);
// The text item shows in the menu (and, for the bar, in the highlight).
std::string MenuItemText(int item, bool forBar);

// Hands ShowLogo, DrawMainMenu and RedrawMenuItems to the menus layer.
void RegisterMainScreen();

} // namespace zv
