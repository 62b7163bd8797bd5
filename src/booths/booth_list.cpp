/*
 * Shows the booth chooser. It builds the list of booths the caller may pick for deleting, voting
 * or viewing results, draws it, and reads keys until a booth is chosen or the caller leaves. Up to
 * 12 entries go in one framed column; more go in two columns that page 24 at a time. SelectBooth
 * drives the whole run: it resets the file-local List, fills it from BuildBoothList, picks the
 * opening page, draws, then hands control to ReadListKeys. Every drawing function reads List and
 * BoothList.ListTop, so both must be set first; BoothList outlives a call and carries the
 * remembered results position to the next one.
 */
#include "booths/booth_list.h"

#include "config/drop_files.h"
#include "config/settings.h"
#include "door/input.h"
#include "door/language.h"
#include "door/output.h"
#include "door/text_routines.h"
#include "platform/cp437.h"
#include "platform/state.h"
#include "votedb/prompts.h"
#include "votedb/vote_db.h"

#include <algorithm>
#include <string>

namespace zv {

BoothListState BoothList;

void ResetBoothListState() {
    BoothList = BoothListState{};
}

namespace {

// Registered at static initialisation, so a platform state reset also clears the list page and the
// remembered results position.
const bool kRegistered = platform::RegisterStateReset(&ResetBoothListState);

// The state of the running SelectBooth, read by the drawing operations.
struct ListScreen {
    BoothListPurpose Purpose = BoothListPurpose::ForVoting;
    // Holds booth positions, at most 255 each since they are stored in 8 bits; the returned booth
    // is Entries[Selected - 1].
    std::vector<std::uint8_t> Entries; // booth positions, list number q at index q - 1
    // Selected is a list number from 1 to ListCount, or 0 once the caller has left or typed 0.
    int Selected = 0;
    bool NumberEntry = false;
    std::string Digits;
};
ListScreen List;

int ListCount() {
    return static_cast<int>(List.Entries.size());
}

bool TwoColumns() {
    return ListCount() > 12;
}

// Entries the caller sees in plain rather than bright: a sysop's results entry for a booth
// the sysop has not voted in.
bool NormalStyle(int q) {
    return List.Purpose == BoothListPurpose::ForResults &&
           Votes.CurrentUser.Voted[List.Entries[static_cast<std::size_t>(q - 1)]] == 0;
}

std::string_view TitleOf(int q) {
    return Votes.BoothTable[List.Entries[static_cast<std::size_t>(q - 1)]].Title.View();
}

std::string Number2(int n) {
    std::string s = std::to_string(n);
    return std::string(s.size() < 2 ? 2 - s.size() : 0, ' ') + s;
}

// Where list number q is drawn: the column of its number and its row.
struct Place {
    int NumberColumn;
    int Row;
};
// Single column: the number goes at column 28 and rows start at 7. Two columns: the first 12
// entries of the page go at column 15, the next 12 at column 42. For example, with ListTop 13, q =
// 30 has offset 17 and lands at column 42, row 12.
Place PlaceOf(int q) {
    if (!TwoColumns()) return {28, q - BoothList.ListTop + 7};
    int offset = q - BoothList.ListTop;
    if (offset < 12) return {15, offset + 7};
    return {42, offset - 12 + 7};
}

// A page shows 24 list numbers from ListTop; a single-column list always has ListTop 1 and at most
// 12 entries, so the same test serves both layouts.
bool OnPage(int q) {
    return q >= BoothList.ListTop && q <= BoothList.ListTop + 23;
}

// The entry from its number on: style, number, the dots and the title padded to 21.
void WriteEntryBody(int q) {
    PutString(NormalStyle(q) ? "\x1b[0m" : "\x1b[0;1m");
    PutString(Number2(q) + "\x1b[35m..");
    SetForeground(Cfg.ColourHighlight);
    PutString(PadRight(TitleOf(q), 21));
}

std::string NumberPrompt() {
    return LangString(kStrTypeBoothNumber);
}

int NumberPromptColumn() {
    // Centres the prompt across 77 columns; the column is never below 1 when the prompt is long.
    return std::max(1, (77 - static_cast<int>(NumberPrompt().size())) / 2);
}

void DrawStatusLine() {
    if (ListCount() == 0) {
        ShowCentred(21, LangString(kStrPressAnyKey) + " " + BracketPair());
        PutString("\x1b[2D");
    } else if (!List.NumberEntry) {
        ShowCentred(21, LangString(kStrChooseHint));
    } else {
        const std::string prompt = NumberPrompt();
        MoveCursor(NumberPromptColumn(), 21);
        ColourPrint(prompt);
        // Builds a two-dot entry box between the configured brackets, then steps the cursor back 3
        // so it rests on the first dot, where typed digits overwrite the dots.
        std::string box = " \x1b[1;35m";
        box += static_cast<char>(Cfg.BracketLeft);
        box += "\x1b[34m";
        box += "··"_cp;
        box += "\x1b[35m";
        box += static_cast<char>(Cfg.BracketRight);
        box += "\x1b[37m\x1b[3D";
        PutString(box);
    }
}

void ShowStatusAfterClear() {
    ClearRow(21);
    DrawStatusLine();
}

void LeaveNumberEntry() {
    if (!List.NumberEntry) return;
    List.NumberEntry = false;
    List.Digits.clear();
    ShowStatusAfterClear();
}

// The row-20 hints; `erase` writes spaces where a hint no longer applies.
void DrawHints(bool erase) {
    // Only a two-column list can page, so a single column has no hints to draw or erase.
    if (!TwoColumns()) return;
    const std::string before = LangString(kStrEarlierBooths);
    const std::string after = LangString(kStrMoreBooths);
    if (BoothList.ListTop > 1) {
        MoveCursor(14, 20);
        SetColour(Cfg.ColourPrompt, 0);
        PutString(before);
    } else if (erase) {
        MoveCursor(14, 20);
        SetColour(7, 0);
        PutString(std::string(before.size(), ' '));
    }
    // The right-hand hint ends just before column 67, whatever its length.
    const int afterColumn = std::max(1, 67 - static_cast<int>(after.size()));
    if (BoothList.ListTop + 23 < ListCount()) {
        MoveCursor(afterColumn, 20);
        SetColour(Cfg.ColourPrompt, 0);
        PutString(after);
    } else if (erase) {
        MoveCursor(afterColumn, 20);
        SetColour(7, 0);
        PutString(std::string(after.size(), ' '));
    }
}

// One cell of a frame row: the entry at list number q, or a blank place.
void WriteCell(int q) {
    // A place past the list's end is blanked to the full 26 columns, so a shorter page leaves no
    // old entry behind.
    if (q >= 1 && q <= ListCount()) {
        PutString(" ");
        WriteEntryBody(q);
    } else {
        SetColour(7, 0);
        PutString(std::string(26, ' '));
    }
}

void MoveBar(int to) {
    // The old bar must be repainted before Selected changes, because UnhighlightBoothEntry finds
    // the entry through Selected.
    UnhighlightBoothEntry();
    List.Selected = to;
}

// Moves the page so that it shows list number `top` first and redraws its entries.
void TurnPage(int top) {
    // A full entry redraw covers the old bar's columns, so callers that turn the page need no
    // separate unhighlight.
    BoothList.ListTop = static_cast<std::uint8_t>(top);
    RedrawBoothEntries();
}

// Evaluates the typed number; true when the caller has chosen (0 included).
bool EvaluateNumber() {
    // At most two digits are kept, so stoi always gets a short run of digits. Nothing typed counts
    // as 0, which returns like leaving.
    const int value = List.Digits.empty() ? 0 : std::stoi(List.Digits);
    if (value > ListCount()) {
        ClearRow(21);
        ShowCentred(21, LangString(kStrNoSuchBooth));
        MoveCursor(36, 22);
        ShowPaused();
        LeaveNumberEntry();
        return false;
    }
    List.Selected = value;
    return true;
}

// The first digit switches the status row to the number box; digits past the second are ignored
// without an echo.
void TakeDigit(std::uint8_t key) {
    if (!List.NumberEntry) {
        List.NumberEntry = true;
        List.Digits.clear();
        ShowStatusAfterClear();
    }
    if (List.Digits.size() >= 2) return;
    List.Digits += static_cast<char>(key);
    PutString(std::string(1, static_cast<char>(key)));
}

void OpeningPosition() {
    const int remembered = BoothList.ResultsListPosition;
    if (remembered == 0) {
        BoothList.ListTop = 1;
        List.Selected = 1;
        return;
    }
    // A remembered entry past the end of this list (the list shrank) starts on its last.
    List.Selected = std::min(remembered, std::max(ListCount(), 1));
    // Any number up to 24 fits on the first page.
    if (List.Selected < 25) {
        BoothList.ListTop = 1;
        return;
    }
    // Starts the page on the row of 12 that holds the entry, pulled back 12 when top + 12 is past
    // the booth count. For example, Selected 30 gives top 25; with 30 booths, 37 > 30, so top
    // becomes 13 and the page shows 13 to 36.
    int top = (List.Selected - 1) / 12 * 12 + 1;
    if (top + 12 > Votes.BoothCount) top -= 12;
    BoothList.ListTop = static_cast<std::uint8_t>(top);
}

// Reads keys until the caller chooses or leaves; List.Selected holds the outcome.
void ReadListKeys() {
    while (true) {
        const std::uint8_t key = GetKey();
        const int before = List.Selected;
        const int count = ListCount();
        const int top = BoothList.ListTop;
        switch (key) {
        case KeyEnter:
        case ' ':
            // Outside number entry, Enter takes the barred entry. A typed number past the list is
            // refused and the loop goes on.
            if (!List.NumberEntry || EvaluateNumber()) return;
            continue;
        case KeyEscape:
            List.Selected = 0;
            return;
        case KeyBackspace:
            if (List.NumberEntry && !List.Digits.empty()) {
                List.Digits.pop_back();
                // Steps back over the last digit, puts a blue dot in its place and leaves the
                // cursor on that dot.
                PutString("\b\x1b[34m"
                          "·"_cp
                          "\x1b[37m\x1b[D");
            }
            continue;
        case KeyUp:
            LeaveNumberEntry();
            if (before > 1) {
                MoveBar(before - 1);
                // The page moves by one row of 12, so the entry just above the page comes into the
                // first column.
                if (List.Selected < top) TurnPage(top - 12);
            } else if (count < 25 && count > 1) {
                // A lone entry has nowhere to wrap to: the bar stays drawn.
                MoveBar(count);
            }
            break;
        case KeyDown:
            LeaveNumberEntry();
            if (before < count) {
                MoveBar(before + 1);
                // Moving down past the page's last place turns the page forward by 12.
                if (List.Selected > top + 23) TurnPage(top + 12);
            } else if (count < 25 && count > 1) {
                MoveBar(1);
            }
            break;
        case KeyRight:
            LeaveNumberEntry();
            if (before < count) {
                MoveBar(std::min(before + 12, count));
                if (List.Selected > top + 23) TurnPage(top + 12);
            }
            break;
        case KeyLeft:
            LeaveNumberEntry();
            if (before > 1) {
                MoveBar(std::max(before - 12, 1));
                if (List.Selected < top && top > 1) TurnPage(top - 12);
            }
            break;
        case KeyHome:
            LeaveNumberEntry();
            if (before >= 2) {
                if (top > 1) {
                    List.Selected = 1;
                    // Selected is set without MoveBar because TurnPage repaints the whole page
                    // anyway.
                    TurnPage(1);
                } else {
                    MoveBar(1);
                }
            }
            break;
        case KeyEnd:
            LeaveNumberEntry();
            if (before < count) {
                if (top + 23 < count) {
                    List.Selected = count;
                    // Picks the page that ends on the last full row of 12 at or after count. With
                    // 30 entries, 30 / 12 * 12 - 11 = 13, so the page shows 13 to 36; with 36
                    // entries, 36 - 23 = 13.
                    TurnPage(count % 12 == 0 ? count - 23 : count / 12 * 12 - 11);
                } else {
                    MoveBar(count);
                }
            }
            break;
        case KeyRedraw:
            DrawBoothList();
            HighlightBoothEntry();
            if (List.NumberEntry) {
                // Places the cursor just past the prompt, its space and the left bracket, then
                // retypes the digits so far.
                MoveCursor(NumberPromptColumn() + static_cast<int>(NumberPrompt().size()) + 2, 21);
                PutString(List.Digits);
            }
            continue;
        default:
            if (key >= '0' && key <= '9') TakeDigit(key);
            continue;
        }
        // Reached only through break; keys that continue have already drawn what they change.
        if (List.Selected != before) HighlightBoothEntry();
    }
}

} // namespace

bool CallerIsSysop() {
    return Caller.SecurityLevel >= Cfg.SysopLevel;
}

std::vector<std::uint8_t> BuildBoothList(BoothListPurpose purpose) {
    std::vector<std::uint8_t> list;
    const int count = std::min<int>(Votes.BoothCount, kMaxBooths);
    const bool sysop = CallerIsSysop();
    // The Deletion match against the creator compares names byte for byte.
    auto admits = [&](int n) {
        const std::uint8_t voted = Votes.CurrentUser.Voted[static_cast<std::size_t>(n)];
        switch (purpose) {
        case BoothListPurpose::ForDeletion:
            return sysop || Votes.BoothTable[static_cast<std::size_t>(n)].Creator.View() ==
                                std::string_view(Caller.UserName);
        case BoothListPurpose::ForVoting:
            return voted == 0;
        case BoothListPurpose::ForResults:
            return sysop || voted != 0;
        }
        return false;
    };
    for (int i = 0; i < count; ++i) {
        // With NewestFirst and 3 booths, the list holds positions 3, 2, 1; otherwise it holds 1,
        // 2, 3.
        const int n = Cfg.NewestFirst ? count - i : i + 1;
        if (admits(n)) list.push_back(static_cast<std::uint8_t>(n));
    }
    return list;
}

void DrawBoothList() {
    const std::string titles[] = {LangString(kStrWhichBoothToDelete),
                                  LangString(kStrWhichBoothToVote),
                                  LangString(kStrWhichBoothResults)};
    MoveCursor(4, 4);
    // The titles are indexed by the purpose's value, so their order must follow the enum's order.
    ColourPrint(titles[static_cast<int>(List.Purpose)]);

    const std::string dashes = FrameLine(26);
    const std::string_view bar = "│"_cp;
    if (!TwoColumns()) {
        MoveCursor(26, 6);
        ShimmerPrint(std::string("┌"_cp) + dashes + std::string("┐"_cp));
        std::string empty = LangString(kStrNoBoothsForYou);
        for (int r = 7; r <= 18; ++r) {
            MoveCursor(26, r);
            ShimmerPrint(bar);
            if (ListCount() == 0)
                ColourPrint(CentreWrapLine(empty, 26));
            else
                WriteCell(r - 6);
            ShimmerPrint(bar);
        }
        MoveCursor(26, 19);
        ShimmerPrint(std::string("└"_cp) + dashes + std::string("┘"_cp));
    } else {
        MoveCursor(13, 6);
        ShimmerPrint(std::string("┌"_cp) + dashes + std::string("┬"_cp) + dashes +
                     std::string("┐"_cp));
        for (int r = 7; r <= 18; ++r) {
            // Each row holds list number q on the left and q + 12 on the right.
            const int q = BoothList.ListTop + r - 7;
            MoveCursor(13, r);
            ShimmerPrint(bar);
            WriteCell(q);
            ShimmerPrint(bar);
            WriteCell(q + 12);
            ShimmerPrint(bar);
        }
        MoveCursor(13, 19);
        ShimmerPrint(std::string("└"_cp) + dashes + std::string("┴"_cp) + dashes +
                     std::string("┘"_cp));
        // A fresh frame has nothing to erase, so the hints are only drawn.
        DrawHints(false);
    }
    DrawStatusLine();
}

void RedrawBoothEntries() {
    const int top = BoothList.ListTop;
    const int places = TwoColumns() ? 24 : 12;
    for (int q = top; q < top + places; ++q) {
        const Place at = PlaceOf(q);
        MoveCursor(at.NumberColumn, at.Row);
        if (q <= ListCount()) {
            WriteEntryBody(q);
        } else {
            SetColour(7, 0);
            // Blanks the 25 characters that WriteEntryBody would have written from the number
            // column.
            PutString(std::string(25, ' '));
        }
    }
    DrawHints(true);
}

void HighlightBoothEntry() {
    const int q = List.Selected;
    if (q < 1 || q > ListCount() || !OnPage(q)) return;
    const Place at = PlaceOf(q);
    // Starts on the second dot, three columns past the number's start: the bar's leading space
    // covers that dot, and UnhighlightBoothEntry restores it.
    MoveCursor(at.NumberColumn + 3, at.Row);
    SetColour(Cfg.ColourBarFore, Cfg.ColourBarBack);
    PutString(" " + PadRight(TitleOf(q), 21));
}

void UnhighlightBoothEntry() {
    const int q = List.Selected;
    if (q < 1 || q > ListCount() || !OnPage(q)) return;
    const Place at = PlaceOf(q);
    MoveCursor(at.NumberColumn + 3, at.Row);
    // Colour 5 is the plain magenta and 13 the bright magenta of the dots in WriteEntryBody.
    SetColour(NormalStyle(q) ? 5 : 13, 0);
    PutString(".");
    SetForeground(Cfg.ColourHighlight);
    PutString(PadRight(TitleOf(q), 21));
}

std::uint8_t SelectBooth(BoothListPurpose purpose) {
    // Another node may have changed the booths since the last list.
    RefreshFromDisk();
    List = ListScreen{};
    List.Purpose = purpose;
    List.Entries = BuildBoothList(purpose);
    OpeningPosition();

    ClearWorkArea();
    DrawBoothList();
    if (ListCount() == 0) {
        // An empty list only shows its message and waits for a key; the caller gets 0.
        WaitKey();
        return 0;
    }
    HighlightBoothEntry();
    ReadListKeys();

    // Any selection past the list is turned into 0, the same as leaving.
    if (List.Selected > ListCount()) List.Selected = 0;
    // Only the results list remembers its position; the other purposes clear it, so they always
    // open on the first entry.
    BoothList.ResultsListPosition =
        purpose == BoothListPurpose::ForResults ? static_cast<std::uint8_t>(List.Selected) : 0;
    return List.Selected == 0 ? 0 : List.Entries[static_cast<std::size_t>(List.Selected - 1)];
}

} // namespace zv
