// Fuzz target: the local ANSI interpreter, which draws whatever bytes display files and callers
// send. The first byte picks the entry (byte by byte, or strings of up to 255 bytes) and the
// window; the rest is the stream. Whatever it is, the interpreter must stay inside the window
// (row 25, the status line, untouched while the window is rows 1-24), keep the cursor on the
// screen and its collected sequence within 255 bytes.
#include "localscreen/ansi_interpreter.h"
#include "localscreen/local_screen.h"
#include "platform/state.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zv::fuzz {

namespace {
void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "ansi_interpreter: %s\n", what);
    std::abort();
}
} // namespace

int FuzzAnsiInterpreter(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    platform::ResetAllRegisteredState();
    LocalScreen& s = Screen();
    const bool byteWise = data[0] & 1;
    const bool statusLine = data[0] & 2;
    if (statusLine) {
        s.PutText(1, 25,
                  std::string_view("status line status line status line status line "
                                   "status line status line status l"),
                  0x1F);
        s.SetWindow(1, 24);
    }
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::uint8_t fore = 0, back = 0;
    while (!rest.empty()) {
        std::string_view piece = rest.substr(0, byteWise ? 1 : 255);
        rest.remove_prefix(piece.size());
        if (byteWise)
            InterpretByte(static_cast<std::uint8_t>(piece[0]), fore, back);
        else
            InterpretString(piece, fore, back);
        Check(Ansi.EscText.size() <= kEscTextCapacity, "sequence grew past 255 bytes");
        Check(s.CursorX() >= 1 && s.CursorX() <= LocalScreen::Cols, "cursor column off screen");
        Check(s.CursorY() >= s.WindowTop() && s.CursorY() <= s.WindowBottom(),
              "cursor row outside the window");
        Check(fore == Ansi.CurFore && back == Ansi.CurBack, "returned colour differs");
        Check(back <= 7 && (fore & 0x7F) <= 15, "colour out of range");
    }
    if (statusLine) {
        for (int c = 1; c <= LocalScreen::Cols; ++c)
            Check(s.At(c, 25).Attr == 0x1F, "status line drawn over");
        Check(s.RowText(25).substr(0, 11) == "status line", "status line drawn over");
    }
    return 0;
}

} // namespace zv::fuzz

#ifndef ZV_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zv::fuzz::FuzzAnsiInterpreter(data, size);
}
#endif
