/*
 * Holds the session's main-screen drawing hooks; each Call function runs its hook only when it is
 * set.
 */
#include "menus/main_screen.h"

namespace zv {

MainScreenHooks MainScreen;

void CallShowLogo() {
    if (MainScreen.ShowLogo) MainScreen.ShowLogo();
}

void CallDrawMainMenu() {
    if (MainScreen.DrawMainMenu) MainScreen.DrawMainMenu();
}

void CallRedrawMenuItems() {
    if (MainScreen.RedrawMenuItems) MainScreen.RedrawMenuItems();
}

} // namespace zv
