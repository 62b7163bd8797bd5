/*
 * Runs the sysop's maintenance menu and holds the drawing pieces the setup menu shares: key caps,
 * the left title box, the right information box and the prompt box, placed on rows 14-20 from
 * column 10. SysopMenu draws the item box, then loops on the bar menu built from kSysopBar until
 * item 4 is chosen. It dispatches to booth deletion, the lock-out field or the activity log.
 * SysopMenuData holds the highlighted item for the bar menu. gNewBoothsLine holds the session's
 * new-booth line drawer and is called only when set.
 */
#include "menus/sysop_menu.h"

#include "booths/booth_list.h"
#include "config/drop_files.h"
#include "config/settings.h"
#include "door/input.h"
#include "door/language.h"
#include "door/log.h"
#include "door/output.h"
#include "door/run_error.h"
#include "door/text_file.h"
#include "menus/bar_menu.h"
#include "menus/main_screen.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/state.h"
#include "platform/text.h"
#include "platform/version.h"
#include "votedb/prompts.h"
#include "votedb/user_startup.h"
#include "votedb/vote_db.h"

#include <algorithm>

namespace zv {

SysopMenuState SysopMenuData;

void ResetSysopMenuState() {
    SysopMenuData = SysopMenuState{};
}

// Registered at static start-up, so a platform state reset puts SysopItem back to 1.
static const bool kRegistered = platform::RegisterStateReset(&ResetSysopMenuState);

namespace {

void (*gNewBoothsLine)() = nullptr;

// The inner width of the title, prompt and information boxes; a name in the information box gets
// 26 of those columns.
constexpr int kBoxWidth = 28;
constexpr int kNameWidth = 26;

int Len(std::string_view s) {
    return static_cast<int>(s.size());
}

void Blanks(int n) {
    if (n > 0) PutString(std::string(static_cast<std::size_t>(n), ' '));
}

std::string SysopItemText(int k) {
    // The four item strings are consecutive from kStrMenuDeleteBooth: item 1 maps to it and item 4
    // to three past it.
    return LangString(kStrMenuDeleteBooth - 1 + k);
}

// A name centred in the information box's 26 columns, framed, ending at column 70.
void InfoBoxName(std::string_view name) {
    name = name.substr(0, kNameWidth);
    // Names over 26 characters are cut first. For example, a 3-character name gets 11 blanks
    // before it and 13 after, so the blank, 27 columns and the closing frame always fill 28
    // columns.
    int lead = (kNameWidth - Len(name)) / 2;
    ShimmerPrint("\xb3 ");
    Blanks(lead);
    ColourPrint(name);
    Blanks(kNameWidth - lead - Len(name) + 1);
    ShimmerPrint("\xb3");
}

// The four item lines, each text padded to width (21 covers the lock-out box).
void DrawSysopItemLines(int width) {
    for (int k = 1; k <= 4; ++k) {
        // MenuKeyCap places each line on its own row, so no new lines are written between items.
        PutString(MenuKeyCap(k));
        ColourPrint(PadRight(SysopItemText(k), width));
    }
}

} // namespace

void SetNewBoothsLine(void (*draw)()) {
    gNewBoothsLine = draw;
}

void CallNewBoothsLine() {
    if (gNewBoothsLine) gNewBoothsLine();
}

std::string MenuKeyCap(int k, bool tail) {
    // Starts at column 10 of row 16 + k with four blanks and the digit in the cap colours; with
    // the tail, the item's text starts at column 19.
    return "\x1b[" + std::to_string(16 + k) + ";10H    \x1b[0;1;47m\xdd\x1b[0;30;47m" +
           std::to_string(k) + "\x1b[1m\xde" + (tail ? "\x1b[0m  " : "");
}

std::string ScreenKeyCap(int k, bool tail) {
    // Moving 13 columns right from column 1 lands on column 14, where MenuKeyCap's four blanks
    // after column 10 also end, so both caps line up.
    return "\x1b[13C\x1b[0;1;47m\xdd\x1b[0;30;47m" + std::to_string(k) + "\x1b[1m\xde" +
           (tail ? "\x1b[0m  " : "");
}

void DrawMenuTitleBox(const std::string& title, bool withRightBox) {
    const std::string top = "\xda" + FrameLine(kBoxWidth) + "\xbf";
    const std::string bottom = "\xc0" + FrameLine(kBoxWidth) + "\xd9";
    // Titles over 28 characters are cut. For example, a 10-character title gets 9 blanks before it
    // and 9 after.
    std::string t = title.substr(0, kBoxWidth);
    int lead = (kBoxWidth - Len(t)) / 2;

    MoveCursor(10, 14);
    // With the right box, each of rows 14-16 goes on into its part of the right box after a blank
    // and ends with a new line; DrawSysopScreen's item rows then start at column 1.
    if (withRightBox) {
        ShimmerPrint(top + " ");
        DrawInfoBoxPiece(14);
        PutLine("");
    } else {
        ShimmerPrint(top);
    }
    MoveCursor(10, 15);
    ShimmerPrint("\xb3");
    Blanks(lead);
    ColourPrint(t);
    Blanks(kBoxWidth - lead - Len(t));
    if (withRightBox) {
        // Row 15 draws the right box's version line itself, the same content as
        // DrawInfoBoxPiece(15), joined to the left box's closing frame.
        ShimmerPrint("\xb3 \xb3");
        CursorRight(7);
        ColourPrint("ZAV-Vote v" ZV_VERSION);
        CursorRight(7);
        ShimmerPrint("\xb3");
        PutLine("");
        MoveCursor(10, 16);
        ShimmerPrint(bottom + " ");
        DrawInfoBoxPiece(16);
        PutLine("");
        return;
    }
    ShimmerPrint("\xb3");
    MoveCursor(10, 16);
    ShimmerPrint(bottom);
}

void DrawInfoBoxPiece(int row) {
    // Rows 14-16 form the title box and rows 17-20 the information box; any other row draws
    // nothing. Screen drawers pass 16 + k for item k, so item rows 1-4 draw rows 17-20.
    switch (row) {
    case 14:
        ShimmerPrint("\xda" + FrameLine(kBoxWidth) + "\xbf");
        break;
    case 15:
        ShimmerPrint("\xb3");
        CursorRight(7);
        ColourPrint("ZAV-Vote v" ZV_VERSION);
        CursorRight(7);
        ShimmerPrint("\xb3");
        break;
    case 17: {
        std::string title = LangString(kStrBroughtToYouBy);
        std::string top = "\xda";
        // Pads the top line to (26 - title length) / 2 characters before the title and to 29 after
        // it. For example, a 16-character title gives 5, then 25 with the title part, then padding
        // to 29 and the closing corner for 30 columns.
        while (Len(top) < (26 - Len(title)) / 2)
            top += "\xc4";
        top += "\xb4 " + title + " \xc3";
        while (Len(top) < 29)
            top += "\xc4";
        ShimmerPrint(top + "\xbf");
        break;
    }
    case 18:
        InfoBoxName(Cfg.SysopName);
        break;
    case 19:
        InfoBoxName(Cfg.BbsName);
        break;
    case 16:
    // Row 16 closes the title box and row 20 closes the information box with the same bottom
    // frame.
    case 20:
        ShimmerPrint("\xc0" + FrameLine(kBoxWidth) + "\xd9");
        break;
    default:
        break;
    }
}

void DrawPromptBox(const std::string& prompt) {
    MoveCursor(10, 17);
    ShimmerPrint("\xda" + FrameLine(kBoxWidth) + "\xbf");
    MoveCursor(10, 18);
    ShimmerPrint("\xb3 ");
    // The leading blank plus 27 padded columns fill the 28 inner columns.
    ColourPrint(PadRight(prompt, 27));
    ShimmerPrint("\xb3");
    MoveCursor(10, 19);
    ShimmerPrint("\xb3");
    // Row 19's inner 28 columns are skipped over rather than written.
    PutString("\x1b[28C");
    ShimmerPrint("\xb3");
    MoveCursor(10, 20);
    ShimmerPrint("\xc0" + FrameLine(kBoxWidth) + "\xd9");
}

void DrawSysopMenu() {
    DrawMenuTitleBox(LangString(kStrMenuSysop), false);
    DrawSysopItemLines(19);
}

void DrawSysopScreen() {
    CallNewBoothsLine();
    DrawMenuTitleBox(LangString(kStrMenuSysop), true);
    for (int k = 1; k <= 4; ++k) {
        std::string text = SysopItemText(k);
        PutString(ScreenKeyCap(k));
        ColourPrint(text);
        // Moves over the rest of the 22 columns to where the right box piece starts; text of 22 or
        // more characters gets no move.
        CursorRight(std::max(22 - Len(text), 0));
        DrawInfoBoxPiece(16 + k);
        if (k < 4) PutLine("");
    }
    // Nothing is sent: the next colour change goes out in full.
    Out.CurrentFg = 1;
}

namespace {

std::string SysopBarText() {
    // Padded to a fixed 16 columns, unlike the setup bar, whose width is measured from the
    // strings.
    return " " + PadRight(SysopItemText(SysopMenuData.SysopItem), 16);
}

} // namespace

namespace {

std::uint8_t TranslateSysopKey(std::uint8_t key) {
    // Hot keys 10-12 pick items 1-3, and hot key 13 or Escape picks 4, the same leave keys as in
    // the setup menu.
    auto is = [key](int n) { return IsHotKey(key, n); };
    if (is(10)) return '1';
    if (is(11)) return '2';
    if (is(12)) return '3';
    if (is(13) || key == KeyEscape) return '4';
    return key;
}

// Items 1..4 sit on rows 17-20, as the key caps do; Redraw rebuilds the logo and the whole sysop
// screen.
const BarMenu kSysopBar{.Count = 4,
                        .Column = 18,
                        .RowOffset = 16,
                        .Item = &SysopMenuData.SysopItem,
                        .BarText = SysopBarText,
                        .TranslateKey = TranslateSysopKey,
                        .Redraw = [] {
                            CallShowLogo();
                            DrawSysopScreen();
                        }};

} // namespace

void HighlightSysopItem() {
    HighlightBarItem(kSysopBar);
}

void UnhighlightSysopItem() {
    UnhighlightBarItem(kSysopBar);
}

void SysopMenuSelect() {
    RunBarMenu(kSysopBar);
}

void DeleteChosenBooth(std::uint8_t n) {
    // Numbers outside 1..BoothCount, including 0 for nothing chosen, go straight to clearing the
    // work area.
    if (n >= 1 && n <= Votes.BoothCount) {
        // The booth's title becomes the parameter for the question and messages that follow.
        SetBoothParam(Votes.BoothTable[n].Title);
        ClearRow(21); // the booth list's number prompt
        ShowCentred(21, LangString(kStrAskReallyDelete) + " " + WideBracketPair());
        // Steps four columns back into the wide bracket pair for the answer.
        PutString("\x1b[4D");
        // Only an answer of 0 deletes; any other leaves the booth.
        if (AskYesNo(false) == 0) {
            const ChangeOutcome deleted = DeleteBooth(n);
            PutString("\x1b[21;1H\x1b[K");
            if (deleted.Done()) {
                // Logged and said once it is gone from the files.
                WriteLog(LangString(kStrLogBoothDeleted));
                ShowCentred(21, LangString(kStrBoothDeleted));
                MoveCursor(36, 22);
                ShowPaused();
            } else {
                ShowRefused(deleted.Result);
            }
        }
    }
    // Every path ends here; SysopMenu then redraws the sysop screen over the cleared area.
    ClearWorkArea();
    CallShowLogo();
}

void DeleteBoothScreen() {
    DeleteChosenBooth(SelectBooth(BoothListPurpose::ForDeletion));
}

void LockOutCaller() {
    DrawPromptBox(LangString(kStrLockOutWhom));
    std::string name;
    // The field starts empty; an exit text of the escape character leaves without a change.
    std::string exitText = EditField(name, {.MaxLength = 26, .Column = 12, .Row = 19});
    if (exitText != "\x1b") {
        name = ProperCase(name);
        // An empty name matches nobody: there is nothing to refuse or to write.
        if (!name.empty() && IsExemptFromLockOut(name)) {
            // The refusal replaces the prompt on row 18.
            MoveCursor(12, 18);
            // Padded as the prompt it replaces.
            ColourPrint(PadRight("      Access Denied!     ", 27));
            // Blanks the 26-column field on row 19 and steps the cursor back for the pause that
            // follows.
            PutString("\x1b[19;12H                          \x1b[17D");
            ShowPaused();
        } else if (!name.empty()) {
            AppendToLockOutList(name);
            // The list gets the proper-cased name, and the log line gets it in capitals as its
            // parameter.
            SetTextParam(UpperCopy(name));
            WriteLog(LangString(kStrLogUserLockedOut));
            MoveCursor(12, 18);
            ColourPrint(PadRight(LangString(kStrLockedOut), 27));
            PutString("\x1b[19;12H                          \x1b[18D");
            ShowPaused();
        }
    }
    // Width 21 redraws the item lines over the prompt box, up to its right edge.
    DrawSysopItemLines(21);
}

void ActivityLogScreen() {
    // With logging off, a notice on row 22 waits for a key and is cleared, and the menu screen is
    // left as it was.
    if (Cfg.LoggingDisabled) {
        ClearRow(22); // the main menu's key help
        ShowCentred(22, LangString(kStrLoggingOff));
        GetKey();
        PutString("\x1b[22;1H\x1b[K");
        return;
    }
    const std::string path = LogFilePath();
    SetColour(3, 0);
    // The log is shown on a cleared screen, so the whole menu screen has to be rebuilt at the end.
    ClearScreen();
    ShowTextFile(path);
    // Written after the file is shown, so this entry is not part of what the sysop just read.
    WriteLog(LangString(kStrLogViewedLog));
    ShowPaused();
    ColourPrint(LangString(kStrAskDeleteLog) + " " + WideBracketPair());
    PutString("\x1b[4D");
    if (AskYesNo(false) == 0) {
        // A missing file counts as removed; any other error code goes to CheckIo.
        int e = platform::RemoveFile(platform::ResolvePath(path));
        if (e != platform::kFileNotFound) CheckIo(e);
        // The entry starts a new log with its banner.
        WriteLog(Caller.UserName + " deleted the log file.");
    }
    // Borders, logo and sysop screen are redrawn in full because ClearScreen wiped them.
    DrawTopBorder();
    CallShowLogo();
    DrawSysopScreen();
    DrawBottomBorder();
}

void SysopMenu() {
    SysopMenuData.SysopItem = 1;
    DrawSysopMenu();
    while (true) {
        SysopMenuSelect();
        switch (SysopMenuData.SysopItem) {
        case 1:
            DeleteBoothScreen();
            // The booth list replaced the screen, so it is redrawn here; items 2 and 3 restore
            // what they covered themselves.
            DrawSysopScreen();
            break;
        case 2:
            LockOutCaller();
            break;
        case 3:
            ActivityLogScreen();
            break;
        default:
            break;
        }
        if (SysopMenuData.SysopItem == 4) break;
    }
    // Reached only through item 4; the left side goes back to the main menu's items.
    CallRedrawMenuItems();
}

} // namespace zv
