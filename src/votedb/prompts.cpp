/*
 * Shared screen helpers, filter-word masking and two interactive prompts for the door's menus.
 * EditField draws a one-line field in the bar colour and reads keys through GetKey until Enter,
 * ESC or a wrap. Each insertion and deletion passes through MaskFirstFilterWord, so filter words
 * are masked on screen as they are typed, and all of them are masked in the final text. AskYesNo
 * toggles the language's yes and no words in place and maps keys to 0, 1 or 2. Prompts keeps the
 * key WaitKey read last, and ResetPromptState, registered with the platform's state reset during
 * static initialisation, restores its defaults.
 */
#include "votedb/prompts.h"

#include "config/drop_files.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/input.h"
#include "door/language.h"
#include "door/output.h"
#include "door/sysop_keys.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/state.h"
#include "platform/text.h"
#include "votedb/user_startup.h"
#include "votedb/vote_db.h"

#include <algorithm>

namespace zv {

PromptState Prompts;

void ResetPromptState() {
    Prompts = PromptState{};
}

// The constant exists so that the registration runs at load time; the platform's state reset then
// clears Prompts along with other module state.
static const bool kRegistered = platform::RegisterStateReset(&ResetPromptState);

std::string PadRight(std::string_view text, int width) {
    std::string s(text);
    if (static_cast<int>(s.size()) < width)
        s.append(static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::string FrameLine(int n) {
    return std::string(static_cast<std::size_t>(std::max(n, 0)), '\xc4');
}

std::string TwoDigits(int n) {
    // Only 0..9 gain a leading zero: 7 gives "07", while 12 and 123 are unchanged.
    return (n < 10 ? "0" : "") + std::to_string(n);
}

int AlignLabels(std::string& first, std::string& second, std::size_t cut) {
    // Cut first, then pad: "Question" and "Ans" with cut 5 become "Quest" and "Ans  ", and 5 is
    // returned.
    first = first.substr(0, cut);
    second = second.substr(0, cut);
    const int width = static_cast<int>(std::max(first.size(), second.size()));
    first = PadRight(first, width);
    second = PadRight(second, width);
    return width;
}

std::string UpperCopy(std::string_view text) {
    return UpperAscii(text);
}

void ShowCentred(int row, std::string_view text) {
    // The column is 82 minus the length, halved, so a 20-character text starts at column 31. Texts
    // of 81 characters or more would give a column below 1 and are held at column 1.
    int column = (82 - static_cast<int>(text.size())) / 2;
    MoveCursor(std::max(column, 1), row);
    ColourPrint(text);
}

void ClearRow(int row) {
    SetColour(7, 0);
    MoveCursor(1, row);
    ClearToEndOfLine();
}

std::uint8_t ShowPaused() {
    // The coloured marker is sent only at ANSI graphics mode or above; otherwise the plain marker
    // is sent.
    if (Caller.GraphicsMode >= kGraphicsAnsi)
        PutString("\x1b[0;31m[\x1b[1;30mP\x1b[0ma\x1b[1muS\x1b[0me\x1b[1;30mD\x1b[0;31m]\x1b[0m");
    else
        PutString("[PauSeD]");
    std::uint8_t key = GetKey();
    std::string erase;
    // Eight backspace-blank-backspace groups erase the eight visible characters of either marker
    // form.
    for (int i = 0; i < 8; ++i)
        erase += "\b \b";
    PutString(erase);
    return key;
}

namespace {
constexpr std::int64_t kSpinnerFrameMs = 100;
}

std::uint8_t WaitKey() {
    SetColour(Cfg.ColourPrompt, 0);
    // An empty spinner shows nothing at the cursor but waits in the same rhythm.
    std::string_view spinner = Cfg.PauseSpinner;
    std::size_t position = 0;
    std::uint8_t key = 0;
    // A key that makes nothing (PgUp from the caller) keeps the spinner going.
    while ((key = GetKeyIfWaiting()) == 0) {
        if (!spinner.empty()) {
            // position runs 1..size and wraps, so a 4-character spinner shows frames 1,2,3,4,1,…
            // and position-1 indexes the character.
            position = position % spinner.size() + 1;
            std::string frame(1, spinner[position - 1]);
            // The cursor-left sequence returns the cursor to the same cell, so the next frame
            // overwrites this one.
            frame += "\x1b[D";
            PutString(frame);
        }
        // The next frame is due in 100 ms; a key ends the wait at once.
        const std::int64_t next = platform::MonotonicMs() + kSpinnerFrameMs;
        // Keeps the status line updated while waiting out the frame. It leaves early once
        // KeyWaiting reports a key, so the outer GetKeyIfWaiting reads it without a further delay.
        do {
            GiveTimeSlice(next);
            StatusLine();
        } while (platform::MonotonicMs() < next && !KeyWaiting());
    }
    Prompts.LastKey = key;
    return key;
}

void ClearLowerArea() {
    // Resets attributes, clears row 12 from column 1, then clears ten more rows, ending on row 22.
    std::string s = "\x1b[0m\x1b[12;1H\x1b[K";
    PutString(s);
    for (int i = 0; i < 10; ++i)
        PutString("\r\n\x1b[K");
}

void ClearWorkArea() {
    // Row 3 plus 19 further cleared rows ends on row 22.
    PutString("\x1b[0m\x1b[3;1H\x1b[K");
    for (int i = 0; i < 19; ++i)
        PutString("\r\n\x1b[K");
}

// DOS names: the last component is matched without regard to case, as everywhere in the door.
bool FileExists(std::string_view path) {
    return platform::IsRegularFile(platform::ResolvePath(path));
}

// --- word filter ---------------------------------------------------------------------------

namespace {

bool FilterActive() {
    // Masking needs both the setting and at least one loaded filter word.
    return Cfg.FilterEnabled && Filters.FilterCount > 0;
}

bool RandomMask() {
    // A mask character of '@' selects random characters from kRandomMaskSet instead of writing '@'
    // itself.
    return Cfg.FilterMaskChar == '@';
}

// Whether c is something masking writes: the mask character, or with "@" any of the set.
bool IsMaskCharacter(char c) {
    if (RandomMask()) return kRandomMaskSet.find(c) != std::string_view::npos;
    return c == static_cast<char>(Cfg.FilterMaskChar);
}

// First occurrence of word in text (case of a..z ignored) that is not already masked
// throughout. Skipping stretches that masking would leave as they are is what keeps a filter
// word made of mask characters from matching its own mask again and again.
std::size_t FindUnmasked(const std::string& text, const std::string& word) {
    // The search runs on an upper-cased copy, so a filter word containing a..z can never match.
    // The mask check reads the original text at the same indexes, which line up because UpperCopy
    // changes only a..z.
    std::string upper = UpperCopy(text);
    std::size_t from = 0;
    while (true) {
        std::size_t pos = upper.find(word, from);
        if (pos == std::string::npos) return pos;
        bool allMasked = true;
        for (std::size_t i = pos; i < pos + word.size(); ++i)
            if (!IsMaskCharacter(text[i])) allMasked = false;
        if (!allMasked) return pos;
        // The search resumes one past a fully masked hit, so later or overlapping occurrences are
        // still found.
        from = pos + 1;
    }
}

void MaskStretch(std::string& text, std::size_t pos, std::size_t length) {
    for (std::size_t i = pos; i < pos + length; ++i) {
        // RandomInt(7) picks the index into the seven-character set, giving each position its own
        // character.
        if (RandomMask())
            text[i] = kRandomMaskSet[static_cast<std::size_t>(RandomInt(7))];
        else
            text[i] = static_cast<char>(Cfg.FilterMaskChar);
    }
}

} // namespace

MaskedSpan MaskFirstFilterWord(std::string& text) {
    if (!FilterActive()) return {};
    // Filter words are 1-based and the loop stops at the smaller of FilterCount and
    // kMaxFilterWords. Only the first word in list order that has an unmasked hit is masked. Its
    // span is returned 1-based, so a hit at index 4 of a 3-letter word gives {5, 3}.
    for (int w = 1; w <= Filters.FilterCount && w <= kMaxFilterWords; ++w) {
        const std::string& word = Filters.FilterWords[static_cast<std::size_t>(w)];
        if (word.empty()) continue;
        std::size_t pos = FindUnmasked(text, word);
        if (pos == std::string::npos) continue;
        MaskStretch(text, pos, word.size());
        return {static_cast<int>(pos) + 1, static_cast<int>(word.size())};
    }
    return {};
}

void MaskAllFilterWords(std::string& text) {
    if (!FilterActive()) return;
    for (int w = 1; w <= Filters.FilterCount && w <= kMaxFilterWords; ++w) {
        const std::string& word = Filters.FilterWords[static_cast<std::size_t>(w)];
        if (word.empty()) continue;
        // Every pass turns at least one character that is not a mask character into one, so
        // this ends.
        for (std::size_t pos; (pos = FindUnmasked(text, word)) != std::string::npos;)
            MaskStretch(text, pos, word.size());
    }
}

// --- field editor --------------------------------------------------------------------------

namespace {

void TrimTrailingBlanks(std::string& s) {
    // Cuts only from the end, to the length of what TrimTrailingSpaces leaves.
    s.resize(TrimTrailingSpaces(s).size());
}

bool Printable(std::uint8_t k) {
    // ASCII 32..126 and CP437 128..254 count as printable; 127, 255 and control keys do not.
    return (k >= 32 && k <= 126) || (k >= 128 && k <= 254);
}

// A field starts with a letter (CP437's accented and Greek ones too: "Ñandú"), a digit or "/".
bool AllowedFirst(std::uint8_t k) {
    return k == '/' || (k >= '0' && k <= '9') || IsCp437Letter(k);
}

// Holds the caller's string by reference, so edits reach the caller's text directly. It also holds
// the clamped length L, the field's screen column and row, and the colours in force before the
// edit.
struct Field {
    std::string& Text;
    int L, X, Y;
    bool ShowBlanks;
    int SavedFg, SavedBg;

    int Length() const { return static_cast<int>(Text.size()); }

    // The field as it stands when the edit ends: the attribute from before the edit, the
    // text and blanks over the rest.
    void RedrawFinished() {
        MoveCursor(X, Y);
        SetColour(SavedFg, SavedBg);
        PutString(Text);
        // The blank count is clamped at zero, so a text longer than L draws no blanks.
        PutString(std::string(static_cast<std::size_t>(std::max(L - Length(), 0)), ' '));
    }

    // After a deletion: text from the masked position (or the cursor) to its end, one blank
    // over the old last character, cursor back in place.
    void RedrawAfterDelete(int cursor) {
        MaskedSpan m = MaskFirstFilterWord(Text);
        int from = cursor;
        // If deleting exposed a filter word that is now masked, redrawing starts at the masked
        // span so the mask shows. Otherwise it starts at the cursor, where the terminal cursor is
        // expected to be already.
        if (m.Position > 0) {
            from = m.Position;
            MoveCursor(X + from - 1, Y);
        }
        if (from - 1 < Length())
            PutString(std::string_view(Text).substr(static_cast<std::size_t>(from - 1)));
        // Drawing the tail and then one blank shifts the rest left and erases the old last cell.
        // For example, after deleting 'c' from "abcde" with cursor 3, "de" is drawn at X+2 and a
        // blank at X+4.
        PutString(" ");
        MoveCursor(X + cursor - 1, Y);
    }
};

} // namespace

std::string EditField(std::string& text, const EditFieldOptions& options) {
    const int maxLength = options.MaxLength, column = options.Column, row = options.Row;
    const bool wrap = options.Wrap, showBlanks = options.ShowBlanks,
               capitaliseFirst = options.CapitaliseFirst;
    // L is clamped to 1..255 and a longer incoming text is cut to it, so every index below stays
    // within L.
    const int L = std::clamp(maxLength, 1, 255);
    if (static_cast<int>(text.size()) > L) text.resize(static_cast<std::size_t>(L));
    // The colours are captured before the bar colour is set, so RedrawFinished can restore them.
    Field f{text, L, column, row, showBlanks, Out.CurrentFg, Out.CurrentBg};

    MoveCursor(column, row);
    SetColour(Cfg.ColourBarFore, Cfg.ColourBarBack);
    PutString(text);
    if (showBlanks) PutString(std::string(static_cast<std::size_t>(L - f.Length()), ' '));
    // The cursor is 1-based within the field and sits after the text, but never past L. A full
    // 10-character field puts it on 10, not 11.
    int cursor = std::min(f.Length() + 1, L);
    MoveCursor(column + cursor - 1, row);

    std::string exitText;
    while (true) {
        std::uint8_t key = GetKey();
        if (key == KeyEnter) {
            exitText.clear();
            break;
        }
        if (key == KeyEscape) {
            exitText.assign(1, '\x1b');
            break;
        }
        if (Printable(key)) {
            // cursor > L is reachable only with Wrap, because without it the cursor is held at L
            // further down.
            if (cursor > L && wrap) {
                // Wrap exit: the unfinished last word is carried to the next field.
                text.push_back(static_cast<char>(key));
                MaskAllFilterWords(text);
                std::string carry;
                // Characters are peeled off until a blank, hyphen, full stop or slash. With L 10,
                // "see you la" plus 't' leaves "see you " in the field and carries "lat".
                while (!text.empty() && text.back() != ' ' && text.back() != '-' &&
                       text.back() != '.' && text.back() != '/') {
                    carry.insert(carry.begin(), text.back());
                    text.pop_back();
                }
                // A single word that fills the field has no break point, so its first L characters
                // stay and only the rest is carried.
                if (text.empty()) {
                    std::size_t keep = std::min(carry.size(), static_cast<std::size_t>(L));
                    text = carry.substr(0, keep);
                    carry.erase(0, keep);
                } else if (showBlanks) {
                    TrimTrailingBlanks(text);
                    f.RedrawFinished();
                } else {
                    std::string erase;
                    for (std::size_t i = 0; i < carry.size(); ++i)
                        erase += "\b \b";
                    PutString(erase);
                }
                TrimTrailingBlanks(text);
                MoveCursor(column, row);
                return carry;
            }
            // The first position takes only letters, digits or '/', and other keys are ignored.
            // With CapitaliseFirst, an accepted key is upper-cased in CP437.
            if (cursor == 1) {
                if (!AllowedFirst(key)) continue;
                if (capitaliseFirst) key = UpperCp437(key);
            }
            // Insertion shifts the rest right, and a field already holding L characters loses its
            // last one.
            std::size_t at = std::min(static_cast<std::size_t>(cursor - 1), text.size());
            text.insert(at, 1, static_cast<char>(key));
            if (f.Length() > L) text.resize(static_cast<std::size_t>(L));
            // If this key completed a filter word, only the masked span is redrawn. Otherwise the
            // text from the cursor on is drawn to show the shifted tail.
            MaskedSpan m = MaskFirstFilterWord(text);
            if (m.Position > 0) {
                MoveCursor(column + m.Position - 1, row);
                PutString(std::string_view(text).substr(static_cast<std::size_t>(m.Position - 1),
                                                        static_cast<std::size_t>(m.Length)));
            } else if (cursor - 1 < f.Length()) {
                PutString(std::string_view(text).substr(static_cast<std::size_t>(cursor - 1)));
            }
            MoveCursor(column + cursor, row);
            ++cursor;
            // Without wrap the cursor stays on the last cell, and typing there pushes the previous
            // last character out.
            if (!wrap && cursor > L) {
                cursor = L;
                PutString("\x1b[D");
            }
            continue;
        }
        switch (key) {
        case KeyBackspace:
            if (cursor <= 1) break;
            // At the last cell of a full field the cursor already sits on the last character, so
            // Backspace removes it without moving.
            if (cursor == L && f.Length() == L) {
                text.pop_back();
            } else {
                --cursor;
                if (cursor - 1 < f.Length()) text.erase(static_cast<std::size_t>(cursor - 1), 1);
                PutString("\b");
            }
            f.RedrawAfterDelete(cursor);
            break;
        case KeyDelete:
            if (cursor > f.Length()) break;
            text.erase(static_cast<std::size_t>(cursor - 1), 1);
            f.RedrawAfterDelete(cursor);
            break;
        case KeyLeft:
            if (cursor > 1) {
                --cursor;
                PutString("\x1b[D");
            }
            break;
        case KeyRight:
            // Right can reach one past the end of the text but no further.
            if (cursor <= f.Length()) {
                ++cursor;
                PutString("\x1b[C");
            }
            break;
        case KeyHome:
            MoveCursor(column, row);
            cursor = 1;
            break;
        case KeyEnd:
            cursor = std::min(f.Length() + 1, L);
            MoveCursor(column + cursor - 1, row);
            break;
        default:
            break;
        }
    }

    // Enter and ESC both leave the text trimmed and fully masked; only the returned string tells
    // them apart.
    TrimTrailingBlanks(text);
    MaskAllFilterWords(text);
    if (showBlanks) f.RedrawFinished();
    MoveCursor(column, row);
    return exitText;
}

// --- yes / no ------------------------------------------------------------------------------

namespace {

std::uint8_t HotKey(int n) {
    // HotKeys() is 0-based, so HotKey(1) is its first character, used as the yes key, and
    // HotKey(2) is the no key.
    return static_cast<std::uint8_t>(HotKeys()[static_cast<std::size_t>(n - 1)]);
}

void ShowChoice(bool yes) {
    // Padding to three cells and stepping back three keeps the cursor on the word, so the next
    // choice fully overwrites a longer previous one.
    PutString(PadRight(LangString(yes ? kStrYes : kStrNo), 3));
    PutString("\x1b[3D");
}

} // namespace

int AskYesNo(bool defaultYes) {
    SetColour(Cfg.ColourHighlight, 0);
    bool yes = defaultYes;
    ShowChoice(yes);
    const std::uint8_t yesKey = HotKey(1);
    const std::uint8_t noKey = HotKey(2);
    while (true) {
        // Upper-casing lets lower-case a..z match the hotkeys.
        const std::uint8_t key = UpperAscii(GetKey());
        if (key == KeyRedraw) {
            SetColour(Cfg.ColourHighlight, 0);
            return 2;
        }
        // A first press of the no key while yes shows only switches the display; a second press
        // returns 1. The yes key returns 0 at once, after switching the display if needed.
        if (key == noKey) {
            if (yes) {
                yes = false;
                ShowChoice(yes);
                continue;
            }
            return 1;
        }
        if (key == yesKey) {
            if (!yes) ShowChoice(true);
            return 0;
        }
        switch (key) {
        case KeyEscape:
            ShowChoice(false);
            return 1;
        case KeyRight:
        case KeyUp:
        case KeyLeft:
        case KeyDown:
        case ' ':
            yes = !yes;
            ShowChoice(yes);
            break;
        case KeyEnter:
            return yes ? 0 : 1;
        default:
            break;
        }
    }
}

void ShowRefused(ChangeResult result) {
    // The refusal line and bracket pair are centred on row 22. The cursor steps two columns back
    // so WaitKey's spinner draws there, and row 22 is cleared after the key.
    ShowCentred(22, std::string(RefusalText(result)) + "  " + BracketPair());
    PutString("\x1b[2D");
    WaitKey();
    PutString("\x1b[22;1H\x1b[K");
}

} // namespace zv
