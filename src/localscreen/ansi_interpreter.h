// The local ANSI interpreter: draws the caller's byte stream on Screen(), turning a subset of
// the ANSI sequences into cursor moves and colour changes. It only draws; nothing goes to the
// caller.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

struct AnsiState {
    bool InEscape = false;
    bool JustAfterEsc = false;
    // The collected sequence from the "[" on (ESC is not stored); at most 255 bytes.
    std::string EscText;
    bool Bold = false;
    bool Blink = false;
    std::uint8_t ForeIndex = 7; // ANSI colour number of the current foreground
    std::uint8_t CurFore = 7;   // local foreground, +128 when blinking
    std::uint8_t CurBack = 0;
    std::uint8_t SavedX = 1, SavedY = 1;
};

inline constexpr std::size_t kEscTextCapacity = 255;

// ANSI colour number to PC colour number (red and blue trade places), and back: the swap is
// its own inverse, so one table serves both ways.
inline constexpr std::array<std::uint8_t, 8> kAnsiPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

// The session's interpreter state.
extern AnsiState Ansi;

// One byte with the terminators of single-byte output (which include "n"); fore and back
// receive CurFore and CurBack as they are afterwards.
void InterpretByte(std::uint8_t ch, std::uint8_t& fore, std::uint8_t& back);
// Each byte of a string in turn, with the terminators of string output (no "n").
void InterpretString(std::string_view s, std::uint8_t& fore, std::uint8_t& back);
// Whether ch, interpreted next, ends a colour ("m") sequence.
bool EndsColourSequence(std::uint8_t ch);
// Forgets a half-collected sequence and the bold/blink state (door initialisation).
void ResetInterpreter();
// Everything back to start-up values (registered as the module's state reset).
void ResetAnsiState();

} // namespace zv
