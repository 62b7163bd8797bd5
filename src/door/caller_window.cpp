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
    // Setting the region homes the cursor: save and restore it around the reset so that the
    // farewell stays where it was written.
    CommSendString("\x1b"
                   "7\x1b[r\x1b"
                   "8");
}

} // namespace zv
