#include "door/caller_window.h"

#include "comm/port_switch.h"
#include "config/drop_files.h"
#include "door/init_exit.h"
#include "door/output.h"
#include "platform/state.h"

namespace zv {

CallerWindowState CallerWindow;

void ResetCallerWindowState() {
    CallerWindow = CallerWindowState{};
}

namespace {
const bool kRegistered = platform::RegisterStateReset(&ResetCallerWindowState);
} // namespace

void LimitCallerScrolling() {
    (void)kRegistered;
    if (Caller.LocalMode || Caller.GraphicsMode < 3 || !Door.PortOpen) return;
    // Straight to the port: the local interpreter does not know this sequence, and the console
    // window is rows 1-24 already.
    SendToCaller("\x1b[1;24r");
    CallerWindow.ScrollLimited = true;
}

void ReleaseCallerScrolling() {
    if (!CallerWindow.ScrollLimited) return;
    CallerWindow.ScrollLimited = false;
    if (Caller.LocalMode || !Door.PortOpen || Door.CarrierLostFlag || !CarrierPresent()) return;
    // Resetting the region homes the cursor; every end leaves it at the start of row 24 (the
    // row of the closing messages), so it goes back there. No save and restore of the cursor:
    // terminals of the ANSI.SYS school would print ESC 7 and ESC 8 as text.
    CommSendString("\x1b[r\x1b[24;1H");
}

} // namespace zv
