// A small program for the whole-program harness: draws a test card on the local screen, shows
// it through the console presenter and echoes the console keys it decodes.
//   q       ends with exit code 0, e with 3 (both through the exit hooks)
//   A       aborts (a crash: the terminal must still be restored)
// With --caller-on-stdio the console is chosen as for a caller on the standard-input link
// (ZAVVOTE_CONSOLE).
#include "localscreen/ansi_interpreter.h"
#include "localscreen/console.h"
#include "localscreen/local_screen.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/poll.h"
#include "platform/system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace zv;

namespace {

void DrawTestCard() {
    LocalScreen& s = Screen();
    s.PutText(1, 1, "╔══════════ ZAV screen demo ══════════╗ ┌─┬─┐ ░▒▓█ ▀▄▌▐ ■ ∙ ß"_cp, 0x0F);
    s.PutText(1, 2, "║ fg 0-15 down, bg 0-7 across, * blinks ║ ├─┼─┤ ♥♦♣♠ ☺☻ ≡ ± ÷"_cp, 0x0F);
    s.PutText(1, 3, "╚══════════════════════════════════════╝ └─┴─┘ ╒╕╘╛╓╖╙╜ ╞╡╟╢"_cp, 0x0F);
    for (int fg = 0; fg < 16; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
            auto attr = static_cast<std::uint8_t>(fg | (bg << 4));
            char label[8];
            std::snprintf(label, sizeof label, "%02d/%d", fg, bg);
            s.PutText(1 + bg * 10, 4 + fg, label, attr);
            s.Put(6 + bg * 10, 4 + fg, 0xDB, attr); // █
            s.Put(7 + bg * 10, 4 + fg, '*', static_cast<std::uint8_t>(attr | 0x80));
        }
    }
    // A line through the ANSI interpreter, as the door draws the caller's screen.
    s.GotoXY(1, 21);
    std::uint8_t fore, back;
    InterpretString("\x1b[0;1;33mYellow \x1b[0;44mon blue\x1b[0m \x1b[5;31mblink\x1b[0m"_cp, fore,
                    back);
    s.GotoXY(1, 23);
    s.Write("Press keys; q quits.");
}

} // namespace

int main(int argc, char** argv) {
    bool callerOnStdio = argc > 1 && std::strcmp(argv[1], "--caller-on-stdio") == 0;
    platform::InstallSignalHandlers();
    ConsoleOpenForSession(callerOnStdio);
    DrawTestCard();
    ConsolePresent();
    int keys = 0;
    for (;;) {
        if (platform::HangupSignalled()) platform::EndProgram(0);
        int fd = ConsoleInputFd();
        platform::WaitReadable(std::span<const int>(&fd, 1), 10);
        while (ConsoleKeyAvailable()) {
            ConsoleKey k = ConsoleReadKey();
            char line[40];
            std::snprintf(line, sizeof line, "Key %d: ch=%d scan=%d", ++keys, k.Ch, k.Scan);
            Screen().GotoXY(1, 24);
            Screen().ClearToEndOfLine();
            Screen().Write(line);
            ConsolePresent();
            if (k.Ch == 'q') platform::EndProgram(0);
            if (k.Ch == 'e') platform::EndProgram(3);
            if (k.Ch == 'A') std::abort();
        }
        ConsolePresent();
    }
}
