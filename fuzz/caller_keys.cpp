// Fuzz target: the caller's byte stream and the sysop's console keys through the key input
// (ESC sequences, Enter in its three forms, swallowed keys, floods) and everything a key can
// start on the sysop's side (status line, help, time changes, chat, kick). The first byte
// holds options; in the rest, 0xF0 followed by a byte k queues a console key (k < 128 as
// typed, else scan code k - 128), every other byte comes from the caller. Whatever it is, the
// input never hands out 0, 1 or 14, never holds more than one caller byte back, never loses
// the local screen's window, and every session end goes through the exit paths.
#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/input.h"
#include "door/output.h"
#include "door/sysop_keys.h"
#include "fake_port.h"
#include "localscreen/console.h"
#include "localscreen/local_screen.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/state.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zv::fuzz {

namespace {

struct SessionEnded {};

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "caller_keys: %s\n", what);
    std::abort();
}

void CheckScreen() {
    const LocalScreen& s = Screen();
    Check(s.CursorX() >= 1 && s.CursorX() <= LocalScreen::Cols, "cursor column off screen");
    Check(s.CursorY() >= 1 && s.CursorY() <= LocalScreen::Rows, "cursor row off screen");
    Check(s.WindowTop() == 1 && s.WindowBottom() == 24, "window not put back");
}

} // namespace

int FuzzCallerKeys(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    platform::ResetAllRegisteredState();
    platform::ResetExitHooks();
    platform::SetExitInterceptor([](int) { throw SessionEnded{}; });
    platform::SetClock({2026, 3, 4, 12, 0, 0, 0, 3});
    ConsoleClearKeys();
    FakePort& port = InstallFakePort();

    const std::uint8_t options = data[0];
    Caller.LocalMode = options & 1;
    Caller.GraphicsMode = (options & 2) ? 3 : 1;
    Caller.TimeLeft = (options & 4) ? 1 : 999;
    Caller.UserName = "Fuzz Caller";
    Caller.BaudRate = 38400;
    Door.PortOpen = true;
    Door.DataPath = "/nonexistent-zavvote-fuzz/";
    Cfg.LoggingDisabled = true;
    Cfg.InactivityTimeout = 1; // a wait that runs out of input ends instead of hanging
    Cfg.BracketLeft = '[';
    Cfg.BracketRight = ']';
    Out.LocalAnsi = options & 8;
    Screen().Reset();
    Screen().SetWindow(1, 24);
    In.LastKeyTime = ClockSeconds();

    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0xF0 && i + 1 < size) {
            std::uint8_t k = data[++i];
            if (k < 128)
                ConsolePushKey(k);
            else
                ConsolePushKey(0, static_cast<std::uint8_t>(k - 128));
        } else {
            port.Receive(std::string_view(reinterpret_cast<const char*>(data + i), 1));
        }
    }

    try {
        for (std::size_t n = 0; n < 2 * size + 8 && KeyWaiting(); ++n) {
            std::uint8_t key = GetKey();
            Check(key != 0 && key != 1 && key != 14, "swallowed key handed out");
            Check(In.CallerAhead.size() <= 1, "caller bytes held back");
            CheckScreen();
        }
        if (options & 16) GetKey(); // wait on until the idle end
    } catch (const SessionEnded&) {
    }
    Check(In.CallerAhead.size() <= 1, "caller bytes held back");
    RemoveFakePort();
    ConsoleClearKeys();
    platform::UseSystemClock();
    return 0;
}

} // namespace zv::fuzz

#ifndef ZV_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zv::fuzz::FuzzCallerKeys(data, size);
}
#endif
