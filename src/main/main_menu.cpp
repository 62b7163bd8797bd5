/*
 * Draws the main menu and runs its selection loop on top of the shared bar-menu engine.
 * DrawMainMenu emits rows 12 and 14-20 as one stream of ANSI and CP437 output in which each key
 * cap after the first is placed relative to column 1 after the previous row's line end, so the
 * rows must be written in order. Item availability and wording depend on the caller's security
 * level and the configuration, and feed both the drawn rows and the kMainBar descriptor, which
 * supplies RunBarMenu with highlight text, hot-key translation, redraw and help.
 * RegisterMainScreen hands the drawing functions to the menus layer.
 */
#include "main/main_menu.h"

#include "booths/booth_list.h"
#include "config/drop_files.h"
#include "config/file_names.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/input.h"
#include "door/language.h"
#include "door/output.h"
#include "door/text_file.h"
#include "main/session.h"
#include "menus/bar_menu.h"
#include "menus/main_screen.h"
#include "menus/sysop_menu.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "votedb/prompts.h"
#include "votedb/vote_db.h"

#include <algorithm>

namespace zv {

namespace {

// Item 5 drawn in the disabled colour (a caller below SysopLevel without own-booth deletion).
bool ItemFiveDisabled() {
    // Equals !MenuItemAvailable(kMenuSysop), so the drawn item and the bar agree on whether item 5
    // is open.
    return !CallerIsSysop() && !Cfg.OwnBoothDeletion;
}

// The key that selects an item: its number.
constexpr std::uint8_t DigitOf(int item) {
    // Item 3 gives '3'; the result is a digit only for items 0 to 9.
    return static_cast<std::uint8_t>('0' + item);
}

// The small white key with the item's number, at columns 10-12 of the item's row. Items 2-7
// follow a line end, so they move right from column 1.
void DrawKeyCap(int item) {
    // Only the first item is placed absolutely, at row 14, column 10; later caps move nine columns
    // right from column 1, so they rely on the line end written after the previous row.
    std::string s = item == kFirstMenuItem ? "\x1b[14;10H" : "\x1b[9C";
    s += "\x1b[0;1;47m\xdd\x1b[0;30;47m";
    s += static_cast<char>(DigitOf(item));
    s += "\x1b[1m\xde";
    if (item >= kMenuResults) s += "\x1b[0m";
    // Items from the sysop item on print their text without the two-space prefix the lower items
    // get in DrawMainMenu, so the cap supplies those spaces.
    if (item >= kMenuSysop) s += "  ";
    PutString(s);
}

int Len(const std::string& s) {
    return static_cast<int>(s.size());
}

// The rest of an item's field after its text, so that every field ends at column 40.
void FieldRest(const std::string& text) {
    // The text starts at column 15 after the cap and two spaces, so 26 columns reach column 40; a
    // 20-character text is followed by a six-column move. Texts of 26 or more characters get no
    // move.
    CursorRight(std::max(26 - Len(text), 0));
}

// Spaces before a name centred in the 26 columns of the information box, the name, and
// spaces up to column 70.
void InfoBoxLine(std::string name) {
    name = name.substr(0, 26);
    // The name is cut to 26 characters and the spare space is halved, rounding down. Example: a
    // 10-character name has 8 lead spaces; after the bar and space at columns 41-42 it fills
    // 51-60, the loop pads 61-69, and the closing bar lands at 70.
    int lead = (26 - Len(name)) / 2;
    ShimmerPrint("\xb3 ");
    for (int i = 0; i < lead; ++i)
        PutChar(' ');
    ColourPrint(name);
    for (int col = 43 + lead + Len(name); col < 70; ++col)
        PutChar(' ');
    ShimmerPrint("\xb3");
}

} // namespace

bool ItemSixIsAbout() {
    // The about box is shown only when aliases are off and the vote database has a single
    // language.
    return !Cfg.AliasesEnabled && Votes.SingleLanguage;
}

bool MenuItemAvailable(int item) {
    // Create needs the caller's security level to reach CreateLevel; item 5 is open to the sysop
    // or, with own-booth deletion, to anyone. Other numbers are valid only within the
    // first-to-last item range.
    if (item == kMenuCreate) return Caller.SecurityLevel >= Cfg.CreateLevel;
    if (item == kMenuSysop) return CallerIsSysop() || Cfg.OwnBoothDeletion;
    return item >= kFirstMenuItem && item <= kLastMenuItem;
}

std::string MenuItemText(int item, bool forBar) {
    switch (item) {
    case kMenuVote:
        return LangString(kStrMenuVote);
    case kMenuVoteNew:
        return LangString(kStrMenuVoteAllNew);
    case kMenuCreate:
        return LangString(kStrMenuCreate);
    case kMenuResults:
        return LangString(kStrMenuResults);
    case kMenuSysop:
        if (CallerIsSysop()) return LangString(kStrMenuSysop);
        // For a caller who is not the sysop, the bar always shows the delete-booth text, but the
        // drawn menu shows it only with own-booth deletion; otherwise it shows the sysop text in
        // the disabled colour.
        if (forBar || Cfg.OwnBoothDeletion) return LangString(kStrMenuDeleteBooth);
        return LangString(kStrMenuSysop);
    case kMenuSetup:
        return LangString(ItemSixIsAbout() ? kStrMenuAbout : kStrMenuSetup);
    case kMenuReturn:
        return LangString(kStrMenuQuit);
    default:
        return {};
    }
}

void NewBoothsLine() {
    int unvoted = CountUnvotedBooths();
    // Exactly one unvoted booth and several take different strings; with none, a database of one
    // booth gets its own wording, and any other count, zero included, gets the all-booths string.
    int n = unvoted == 1            ? kStrOneNewBooth
            : unvoted > 1           ? kStrSomeNewBooths
            : Votes.BoothCount == 1 ? kStrVotedInTheOnlyBooth
                                    : kStrVotedInAllBooths;
    ShowCentred(12, LangString(n));
}

void DrawMainMenu() {
    NewBoothsLine();

    // Row 14.
    DrawKeyCap(kMenuVote);
    std::string t = MenuItemText(kMenuVote, false);
    ColourPrint("  " + t);
    FieldRest(t);
    DrawInfoBoxPiece(14);
    PutLine("");

    // Row 15.
    DrawKeyCap(kMenuVoteNew);
    t = MenuItemText(kMenuVoteNew, false);
    ColourPrint("  " + t);
    FieldRest(t);
    DrawInfoBoxPiece(15);
    PutLine("");

    // Row 16.
    DrawKeyCap(kMenuCreate);
    t = MenuItemText(kMenuCreate, false);
    if (MenuItemAvailable(kMenuCreate)) {
        ColourPrint("  " + t);
    } else {
        SetColour(Cfg.ColourDisabled, 0);
        PutString("  " + t);
    }
    FieldRest(t);
    DrawInfoBoxPiece(16);
    PutLine("");

    // Row 17: the information box's top with its title.
    DrawKeyCap(kMenuResults);
    t = MenuItemText(kMenuResults, false);
    ColourPrint("  " + t);
    FieldRest(t);
    DrawInfoBoxPiece(17);
    PutLine("");

    // Row 18: item 5 and the sysop's name.
    DrawKeyCap(kMenuSysop);
    t = MenuItemText(kMenuSysop, false);
    if (ItemFiveDisabled()) {
        // Only the foreground changes here, unlike row 16, which also sets background 0.
        SetForeground(Cfg.ColourDisabled);
        PutString(t);
    } else {
        ColourPrint(t);
    }
    FieldRest(t);
    std::string sysop = Cfg.SysopName;
    // Only one trailing space is removed before the name is centred.
    if (!sysop.empty() && sysop.back() == ' ') sysop.pop_back();
    InfoBoxLine(sysop);
    PutLine("");

    // Row 19: item 6 and the BBS name.
    DrawKeyCap(kMenuSetup);
    t = MenuItemText(kMenuSetup, false);
    ColourPrint(t);
    FieldRest(t);
    InfoBoxLine(Cfg.BbsName);
    PutLine("");

    // Row 20.
    DrawKeyCap(kMenuReturn);
    t = MenuItemText(kMenuReturn, false);
    ColourPrint(t);
    FieldRest(t);
    DrawInfoBoxPiece(20);

    // Nothing is sent: the next colour change goes out in full unless it is to colour 1.
    Out.CurrentFg = 1;
}

void RedrawMenuItems() {
    for (int item = kFirstMenuItem; item <= kLastMenuItem; ++item) {
        DrawKeyCap(item);
        // Most texts are padded to 25 columns and the return item to 24, and the items below the
        // sysop item also get the two-space prefix. Each row ends in CR LF so the next cap's
        // relative move starts from column 1.
        std::string text = PadRight(MenuItemText(item, false), item == kMenuReturn ? 24 : 25);
        if (item < kMenuSysop) text = "  " + text;
        bool disabled = (item == kMenuCreate && !MenuItemAvailable(kMenuCreate)) ||
                        (item == kMenuSysop && ItemFiveDisabled());
        if (disabled) {
            SetColour(Cfg.ColourDisabled, 0);
            PutString(text);
        } else {
            ColourPrint(text);
        }
        PutString("\r\n");
    }
}

namespace {

std::string BarText() {
    // One leading space plus the bar wording, padded to the session's menu width so the highlight
    // covers a fixed span.
    return PadRight(" " + MenuItemText(Session.MenuItem, true), Session.MenuWidth);
}

} // namespace

namespace {

// Hot keys become the item digits they stand for; the first match wins.
std::uint8_t TranslateHotKey(std::uint8_t key) {
    // The tests run in order and the first match wins: hot key 7 picks item 5 only for the sysop,
    // while hot key 10 picks it for anyone; 8 and 14 are the two alternative keys for item 6,
    // chosen by ItemSixIsAbout. Escape picks the return item, and unmatched keys pass through
    // unchanged.
    auto is = [key](int n) { return IsHotKey(key, n); };
    if (is(3)) return DigitOf(kMenuVote);
    if (is(4)) return DigitOf(kMenuVoteNew);
    if (is(5)) return DigitOf(kMenuCreate);
    if (is(6)) return DigitOf(kMenuResults);
    if (is(7) && CallerIsSysop()) return DigitOf(kMenuSysop);
    if (is(10)) return DigitOf(kMenuSysop);
    if (is(8) && !ItemSixIsAbout()) return DigitOf(kMenuSetup);
    if (is(14) && ItemSixIsAbout()) return DigitOf(kMenuSetup);
    if (is(9) || key == KeyEscape) return DigitOf(kMenuReturn);
    return key;
}

// Ties Session.MenuItem and the functions above to the bar engine; a redraw repaints the logo
// first and then the menu rows.
const BarMenu kMainBar{.Count = kLastMenuItem,
                       .Column = 14,
                       .RowOffset = 13,
                       .Item = &Session.MenuItem,
                       .BarText = BarText,
                       .Available = MenuItemAvailable,
                       .TranslateKey = TranslateHotKey,
                       .Redraw =
                           [] {
                               ShowLogo();
                               DrawMainMenu();
                           },
                       .Help = MainMenuHelp,
                       .ResetBackgroundFirst = true,
                       .MoveOnSameItem = true,
                       .ClearExtendedOnChoice = true};

} // namespace

void HighlightMenuItem() {
    HighlightBarItem(kMainBar);
}

void UnhighlightMenuItem() {
    UnhighlightBarItem(kMainBar);
}

void MainMenu() {
    RunBarMenu(kMainBar);
}

void ShowLogo() {
    // When the sysop's logo file exists it is drawn from row 4 and the built-in logo is skipped.
    std::string logo = Door.DataPath + kLogoScreenFile;
    if (FileExists(logo)) {
        MoveCursor(1, 4);
        ShowTextFile(logo);
        return;
    }
    // "ZAV-VOTE" in half blocks on rows 5-10, columns 13-67, with stars around it.
    PutLine(
        "\x1b[4;8H\x1b[0;34m·\x1b[10C\x1b[1;36m∙\x1b[13C\x1b[0;36m.\x1b[13C\x1b[1;34m·\x1b[13C\x1b[0;34m∙\x1b[12C\x1b[1;36m."_cp);
    PutLine(
        "\x1b[5C\x1b[0;36m.\x1b[6C\x1b[1;33m██████  ▄██▄  ██  ██\x1b[8C\x1b[1;31m██  ██ ▄████▄ ██████ ██████\x1b[5C\x1b[1;34m·"_cp);
    PutLine(
        "\x1b[8C\x1b[1;34m∙\x1b[3C\x1b[3C\x1b[1;33m▄█▀ ██  ██ ██  ██\x1b[8C\x1b[1;31m██  ██ ██  ██\x1b[3C██\x1b[3C██\x1b[12C\x1b[0;36m."_cp);
    PutLine(
        "\x1b[3C\x1b[0;36m·\x1b[8C  \x1b[1;33m▄█▀  ██▄▄██ ██  ██  \x1b[1;31m▄▄▄▄  ██  ██ ██  ██\x1b[3C██\x1b[3C██▄▄▄\x1b[5C\x1b[1;36m∙"_cp);
    PutLine(
        "\x1b[7C\x1b[1;36m.\x1b[4C \x1b[0;33m▄█▀\x1b[3C██▀▀██ ██  ██  \x1b[0;31m▀▀▀▀  ██  ██ ██  ██\x1b[3C██\x1b[3C██▀▀▀\x1b[8C\x1b[0;34m·"_cp);
    PutLine(
        "\x1b[4C\x1b[0;34m∙\x1b[7C\x1b[0;33m▄█▀\x1b[4C██  ██  ████\x1b[10C\x1b[0;31m████  ██  ██\x1b[3C██\x1b[3C██\x1b[7C\x1b[1;34m."_cp);
    PutLine(
        "\x1b[9C\x1b[1;36m·\x1b[2C\x1b[0;33m██████ ██  ██\x1b[3C██\x1b[12C\x1b[0;31m██\x1b[3C▀████▀\x1b[3C██\x1b[3C██████\x1b[9C\x1b[0;36m∙"_cp);
    // The last logo row uses PutString, so no line end follows it.
    PutString("\x1b[6C\x1b[0;34m∙\x1b[60C\x1b[1;36m·"_cp);
}

void MainMenuHelp() {
    // The lower area is cleared both before the help and after the key press, so the help box and
    // the menu never overlap.
    ClearLowerArea();
    std::string helpFile = Door.DataPath + kMainHelpScreenFile;
    if (FileExists(helpFile)) {
        MoveCursor(1, 13);
        ShowTextFile(helpFile);
    } else {
        // Every built-in help row starts at column 4, with its text boxed on rows 13-21.
        auto row = [](int r) { MoveCursor(4, r); };
        const std::string box = "\xb3 \xb3";
        row(13);
        ShimmerPrint("┌─┤"_cp);
        ColourPrint(" Main Menu Help ");
        ShimmerPrint("├─────────────────────────────────┐ ┌────────────────┐"_cp);
        row(14);
        ShimmerPrint("\xb3");
        ColourPrint(" To Navigate Through The Program, Use Your Cursor   ");
        ShimmerPrint(box);
        PutString("\x1b[7C\x1b[1;36m^E\x1b[7C");
        ShimmerPrint("\xb3");
        row(15);
        ShimmerPrint("\xb3");
        ColourPrint(" Keys.  Turning On The NumLock Is Not Required.  If ");
        ShimmerPrint(box);
        PutString("\x1b[16C");
        ShimmerPrint("\xb3");
        row(16);
        ShimmerPrint("\xb3");
        ColourPrint(" Your Terminal Program Does Not Support The ANSI    ");
        ShimmerPrint("│ │        │       │"_cp);
        row(17);
        ShimmerPrint("\xb3");
        ColourPrint(" Movement Keys (ie. Nothing Happens), Press Ctrl-E, ");
        ShimmerPrint(box);
        PutString(" \x1b[1;36m^S  ");
        ShimmerPrint("───┼───"_cp);
        PutString(" \x1b[1;36m^D ");
        ShimmerPrint("\xb3");
        row(18);
        ShimmerPrint("\xb3");
        ColourPrint(" D, X, And S To Move Around (See The Diagram To The ");
        ShimmerPrint("│ │        │       │"_cp);
        row(19);
        ShimmerPrint("\xb3");
        ColourPrint(" Right).  Of Course You Could Always Press The      ");
        ShimmerPrint(box);
        CursorRight(16);
        ShimmerPrint("\xb3");
        row(20);
        ShimmerPrint("\xb3");
        ColourPrint(" Number/Letter Beside The Option Too. :)");
        CursorRight(12);
        ShimmerPrint(box);
        PutString("\x1b[7C\x1b[1;36m^X\x1b[7C");
        ShimmerPrint("\xb3");
        row(21);
        ShimmerPrint(
            "└────────────────────────────────────────────────────┘ └────────────────┘"_cp);
    }
    ShowCentred(22, LangString(kStrPressAnyKey) + " " + BracketPair());
    // After the prompt on row 22 the cursor moves two columns back before waiting; the menu is
    // then redrawn so the bar can carry on.
    PutString("\x1b[2D");
    WaitKey();
    ClearLowerArea();
    DrawMainMenu();
}

void RegisterMainScreen() {
    // Stores the function addresses in MainScreen, so this must run before the menus layer calls
    // them.
    MainScreen.ShowLogo = &ShowLogo;
    MainScreen.DrawMainMenu = &DrawMainMenu;
    MainScreen.RedrawMenuItems = &RedrawMenuItems;
}

} // namespace zv
