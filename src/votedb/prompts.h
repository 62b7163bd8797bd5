// The small screen routines every menu shares, the word filter, the single-line field editor
// and the yes/no prompt. All output goes through the door kit, all keys through GetKey.
#pragma once

#include "votedb/vote_db.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

struct PromptState {
    // The key WaitKey read last.
    std::uint8_t LastKey = 0;
};
extern PromptState Prompts;
void ResetPromptState();

// The characters a mask of "@" draws from, one at random for each masked position.
inline constexpr std::string_view kRandomMaskSet = "!@#$^&*";

// text with blanks appended up to width; longer text unchanged.
std::string PadRight(std::string_view text, int width);
// A run of n horizontal frame characters ("─"); nothing for n <= 0.
std::string FrameLine(int n);
// n with a leading 0 below 10, as booth and answer numbers are shown ("07", "12").
std::string TwoDigits(int n);
// Two labels shown one above the other: each cut to at most `cut` characters, then both
// padded to the longer one's length, which is returned.
int AlignLabels(std::string& first, std::string& second, std::size_t cut);
// Copy with a..z turned into A..Z (nothing else changes).
std::string UpperCopy(std::string_view text);
// text at column (82 - length) div 2 of row, with ColourPrint.
void ShowCentred(int row, std::string_view text);
// The whole row cleared in the normal colours (7 on 0), the cursor at its first column: a
// message that replaces another on a row of its own clears the row first, so nothing of a
// longer one before it stays.
void ClearRow(int row);
// The pause marker, one key, the marker erased; returns the key.
std::uint8_t ShowPaused();
// The spinner at the cursor until a key arrives; returns the key.
std::uint8_t WaitKey();
// Rows 12-22 / rows 3-22 cleared; the cursor ends at the start of row 22, colours reset.
void ClearLowerArea();
void ClearWorkArea();
// True when a regular file of that path exists (its name matched in any case, as DOS did).
bool FileExists(std::string_view path);

// Where MaskFirstFilterWord masked (1-based position and length), {0, 0} for nothing.
struct MaskedSpan {
    int Position = 0;
    int Length = 0;
};
MaskedSpan MaskFirstFilterWord(std::string& text);
void MaskAllFilterWords(std::string& text);

// Where and how EditField edits; call sites name what they set:
//     EditField(title, {.MaxLength = 30, .Column = 12, .Row = 15})
struct EditFieldOptions {
    int MaxLength = 1; // clamped to 1..255
    int Column = 1;
    int Row = 1;
    // A printable key typed past MaxLength ends the field and carries its last word over.
    bool Wrap = false;
    // The field's unused places are drawn in the bar colour as blanks.
    bool ShowBlanks = true;
    // The text's first letter is made a capital.
    bool CapitaliseFirst = true;
};

// The single-line editor at Column;Row. Returns "" after Enter, "\x1b" after ESC, and after a
// wrap the carried-over last word.
std::string EditField(std::string& text, const EditFieldOptions& options);

// A change the database refused (nothing was written): its fixed English line centred on
// row 22, then a key, then the row cleared.
void ShowRefused(ChangeResult result);

// The yes/no word inside the bracket pair the caller has just drawn.
// 0 = Yes, 1 = No, 2 = interrupted by a redraw request (key 3).
int AskYesNo(bool defaultYes);

} // namespace zv
