// The about box, the notice for a locked-out caller and the farewell box of the main menu.
#pragma once

namespace zv {

void AboutBox();
// Shown just before user start-up ends a locked-out caller's session.
void LockOutNotice();
// Ends the session through DoorExit when the caller confirms (or nothing is to be confirmed);
// otherwise redraws the main menu and returns.
void ReturnToBbs();

} // namespace zv
