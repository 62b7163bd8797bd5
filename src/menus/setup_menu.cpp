/*
 * Runs the caller's setup menu. SetupMenu draws the item box, then loops on the bar menu built
 * from kSetupBar until item 4 is chosen. Item 1 goes to the about box, item 2 to ChangeAlias and
 * item 3 to the language choice. SetupMenuData holds the highlighted item and the bar width, which
 * the bar menu reads through kSetupBar. The key caps, title box and prompt box come from the sysop
 * menu's code, and on leaving, the main menu's items are redrawn through the session hooks.
 */
#include "menus/setup_menu.h"

#include "config/drop_files.h"
#include "config/settings.h"
#include "door/input.h"
#include "door/language.h"
#include "door/log.h"
#include "door/output.h"
#include "door/run_error.h"
#include "menus/bar_menu.h"
#include "menus/boxes.h"
#include "menus/main_screen.h"
#include "menus/sysop_menu.h"
#include "platform/files.h"
#include "platform/state.h"
#include "platform/text.h"
#include "votedb/alias_language.h"
#include "votedb/prompts.h"
#include "votedb/records.h"
#include "votedb/vote_db.h"

#include <algorithm>

namespace zv {

SetupMenuState SetupMenuData;

void ResetSetupMenuState() {
    SetupMenuData = SetupMenuState{};
}

// Registered at static start-up, so a platform state reset puts SetupMenuData back to item 1 and
// width 0.
static const bool kRegistered = platform::RegisterStateReset(&ResetSetupMenuState);

namespace {

// The alias field holds 26 characters.
constexpr int kAliasField = 26;

std::string SetupItemText(int k) {
    // Slot 0 is never shown: items are numbered 1..4, so k indexes the table directly.
    static constexpr int kStrings[5] = {0, kStrMenuAbout, kStrMenuChangeAlias,
                                        kStrMenuChangeLanguage, kStrMenuExit};
    return LangString(kStrings[k]);
}

// Items 2 and 3 carry their own two leading blanks, drawn in the disabled colour when the
// item is unavailable.
bool OwnLead(int k) {
    return k == 2 || k == 3;
}

// The key cap and item k's text padded to width, in the disabled colour when unavailable.
void DrawSetupItemLine(int k, int width) {
    // Items 2 and 3 ask for no tail, so the cap's colours are not reset and their two blanks come
    // from the line below instead.
    PutString(MenuKeyCap(k, !OwnLead(k)));
    // The text starts at column 19: width 19 ends it at column 37, and 21 reaches column 39, over
    // the right edge of the prompt box that ChangeAlias draws on these rows.
    std::string text = PadRight(SetupItemText(k), width);
    if (OwnLead(k)) text = "  " + text;
    if (SetupItemAvailable(k)) {
        ColourPrint(text);
    } else {
        SetColour(Cfg.ColourDisabled, 0);
        PutString(text);
    }
}

std::string SetupBarText() {
    // A leading blank, then the text padded to the width ComputeSetupBarWidth found, so the bar
    // has the same length on every item.
    return " " + PadRight(SetupItemText(SetupMenuData.SetupItem), SetupMenuData.SetupBarWidth);
}

std::uint8_t TranslateSetupKey(std::uint8_t key) {
    // Hot keys 14-16 pick items 1-3, and hot key 13 or Escape picks 4. Any other key goes back
    // unchanged.
    auto is = [key](int n) { return IsHotKey(key, n); };
    if (is(14)) return '1';
    if (is(15)) return '2';
    if (is(16)) return '3';
    if (is(13) || key == KeyEscape) return '4';
    return key;
}

void ComputeSetupBarWidth() {
    std::size_t width = 0;
    // Takes the longest language string from kStrMenuExit through kStrMenuChangeLanguage, plus
    // one. For example, a longest text of 14 characters gives 15. Anything over 254 is held at 255
    // so it fits the byte.
    for (int n = kStrMenuExit; n <= kStrMenuChangeLanguage; ++n)
        width = std::max(width, LangString(n).size());
    SetupMenuData.SetupBarWidth = static_cast<std::uint8_t>(std::min<std::size_t>(width + 1, 255));
}

} // namespace

bool SetupItemAvailable(int item) {
    if (item == 2) return Cfg.AliasesEnabled;
    if (item == 3) return !Votes.SingleLanguage;
    // Items 1 and 4 are always open; any number outside 1..4 is refused.
    return item == 1 || item == 4;
}

void DrawSetupMenu() {
    DrawMenuTitleBox(LangString(kStrMenuSetup), false);
    for (int k = 1; k <= 4; ++k)
        DrawSetupItemLine(k, 19);
}

void DrawSetupScreen() {
    CallNewBoothsLine();
    DrawMenuTitleBox(LangString(kStrMenuSetup), true);
    for (int k = 1; k <= 4; ++k) {
        std::string text = SetupItemText(k);
        PutString(ScreenKeyCap(k, !OwnLead(k)));
        std::string shown = OwnLead(k) ? "  " + text : text;
        if (SetupItemAvailable(k)) {
            ColourPrint(shown);
        } else if (k == 2) {
            SetColour(Cfg.ColourDisabled, 0);
            PutString(shown);
        } else {
            SetForeground(Cfg.ColourDisabled);
            PutString(shown);
        }
        // Moves over the rest of the 22 columns after the text to where the right box piece
        // starts; text of 22 or more characters gets no move.
        CursorRight(std::max(22 - static_cast<int>(text.size()), 0));
        DrawInfoBoxPiece(16 + k);
        if (k < 4) PutLine("");
    }
    Out.CurrentFg = 1;
}

namespace {

// Items 1..4 sit on rows 17-20, as the key caps do. Available lets the bar pass over items that
// SetupItemAvailable refuses, and Redraw rebuilds the logo and the whole setup screen.
const BarMenu kSetupBar{.Count = 4,
                        .Column = 18,
                        .RowOffset = 16,
                        .Item = &SetupMenuData.SetupItem,
                        .BarText = SetupBarText,
                        .Available = SetupItemAvailable,
                        .TranslateKey = TranslateSetupKey,
                        .Redraw = [] {
                            CallShowLogo();
                            DrawSetupScreen();
                        }};

} // namespace

void HighlightSetupItem() {
    HighlightBarItem(kSetupBar);
}

void UnhighlightSetupItem() {
    UnhighlightBarItem(kSetupBar);
}

void SetupMenuSelect() {
    RunBarMenu(kSetupBar);
}

void ChangeAlias() {
    // The prompt box covers item rows 17-20; the loop at the end of this function redraws those
    // lines.
    DrawPromptBox(LangString(kStrEnterNewAlias));

    UserRecord& user = Votes.CurrentUser;
    const std::string current = user.Alias.Str();
    std::string field = current;
    SetForeground(Cfg.ColourInput);
    // The field starts filled with the current alias, at column 12 of row 19 inside the prompt
    // box.
    std::string exitText = EditField(field, {.MaxLength = kAliasField, .Column = 12, .Row = 19});
    field = ProperCase(field);
    // An alias longer than the field shows cut: taken back unedited it is not a new alias.
    const bool unchanged =
        field == current || field == ProperCase(std::string_view(current).substr(0, kAliasField));

    // Escape, an empty field or an unchanged alias leave the record alone. For example, a
    // 30-character alias shows as its first 26 characters; pressing Enter gives those 26 back,
    // which match the cut form and count as unchanged.
    if (exitText != "\x1b" && !field.empty() && !unchanged) {
        // Checked first; StoreAlias can still answer NameTaken if the name is taken between this
        // check and the write.
        if (IsNameFree(field)) {
            // The new alias is set as the text parameter ahead of the messages and log line below.
            SetTextParam(field);
            if (Cfg.UpdateCommentAliases) {
                MoveCursor(12, 19);
                SetColour(Cfg.ColourPrompt, 0);
                // The saving notice replaces the typed alias in the field. It is shown only when
                // the comments' aliases are rewritten too.
                PutString(PadRight(LangString(kStrSaving), 26));
            }
            // The caller's record and the comments' aliases change together.
            const ChangeOutcome stored = StoreAlias(field, Cfg.UpdateCommentAliases);
            if (stored.Result == ChangeResult::NameTaken) {
                // Another node's caller took the alias meanwhile: the old one stays.
                ShowCentred(22, LangString(kStrAliasTaken) + "  " + BracketPair());
                // Steps the cursor two columns back into the bracket pair, waits for a key, then
                // clears row 22.
                PutString("\x1b[2D");
                WaitKey();
                PutString("\x1b[22;1H\x1b[K");
            } else if (!stored.Done()) {
                ShowRefused(stored.Result);
            } else {
                WriteLog(LangString(kStrLogAliasChosen));
            }
        } else {
            ClearRow(22); // the main menu's key help
            ShowCentred(22, LangString(kStrAliasTaken) + "  " + BracketPair());
            PutString("\x1b[2D");
            WaitKey();
            PutString("\x1b[22;1H\x1b[K");
        }
    }

    // Width 21 also wipes the prompt box's right edge, restoring the four item lines.
    for (int k = 1; k <= 4; ++k)
        DrawSetupItemLine(k, 21);
}

void SetupMenu() {
    SetupMenuData.SetupItem = 1;
    DrawSetupMenu();
    while (true) {
        // Recomputed on each pass, after item 3 may have changed the language, so the bar fits the
        // current strings.
        ComputeSetupBarWidth();
        SetupMenuSelect();
        switch (SetupMenuData.SetupItem) {
        case 1:
            AboutBox();
            DrawSetupScreen();
            break;
        case 2:
            ChangeAlias();
            break;
        case 3:
            SelectLanguage(false);
            DrawSetupScreen();
            break;
        default:
            break;
        }
        if (SetupMenuData.SetupItem == 4) break;
    }
    // Reached only through item 4.
    CallRedrawMenuItems();
}

} // namespace zv
