// The main menu is drawn by the session layer above this one. The menus here give the left
// side of the screen back to it, so the session hands its drawing operations down at start-up.
// Unset entries do nothing.
#pragma once

namespace zv {

struct MainScreenHooks {
    void (*ShowLogo)() = nullptr;
    void (*DrawMainMenu)() = nullptr;
    void (*RedrawMenuItems)() = nullptr;
};
extern MainScreenHooks MainScreen;

// Calls through MainScreen, doing nothing when an entry is unset.
void CallShowLogo();
void CallDrawMainMenu();
void CallRedrawMenuItems();

} // namespace zv
