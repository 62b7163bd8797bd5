/*
 * Draws the three framed boxes of the main screen: the about box, the notice for a locked-out
 * caller and the farewell box that ends the session. Each frame is built row by row from column 4,
 * with ShimmerPrint for the borders and cursor moves or blanks for empty space. Each row's content
 * must fill exactly the inner width between the two vertical bars, or the right side goes out of
 * line. Each box then waits for a key or a yes/no answer before it hands back to the logo, the
 * main menu or DoorExit.
 */
#include "menus/boxes.h"

#include "config/file_names.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/language.h"
#include "door/output.h"
#include "door/text_file.h"
#include "localscreen/local_screen.h"
#include "menus/main_screen.h"
#include "platform/cp437.h"
#include "platform/version.h"
#include "votedb/prompts.h"

#include <array>

namespace zv {

namespace {

constexpr std::string_view kVertical = "│"_cp;
constexpr std::string_view kTitle = "ZAV Voting Door Version " ZV_VERSION;

// Texts of this door's own: the about box's line under the title, its thanks, and the line
// under the title of the lock-out notice and the farewell box.
constexpr std::string_view kAboutLine = "Booths, Votes, Results And Comments For Your BBS";
constexpr std::array<std::string_view, 3> kThanks = {
    "The SysOps Who Set Up Booths On Their Boards,",
    "The Callers Who Cast Every Single Vote,",
    "And Everyone Who Left A Comment Along The Way.",
};
constexpr std::string_view kLockOutLine = "Your Access To The Voting Booths Has Been Withdrawn";
constexpr std::string_view kFarewellLine =
    "Thanks For Voting!  Come Back Soon And See The Results.";

// Returns an int so that width arithmetic going below zero gives a negative number instead of
// wrapping as an unsigned size would.
int Len(std::string_view s) {
    return static_cast<int>(s.size());
}

void BoxRow(int row) {
    MoveCursor(4, row);
}

// text centred in width columns, moving over the rest.
void Centred(std::string_view text, int width) {
    // Text longer than width is cut to width, so neither cursor move is negative. For example,
    // width 72 and the 48-character kAboutLine give 12 columns before the text and 12 after.
    text = text.substr(0, static_cast<std::size_t>(width));
    int lead = (width - Len(text)) / 2;
    CursorRight(lead);
    ColourPrint(text);
    CursorRight(width - lead - Len(text));
}

// A frame row: sides with ShimmerPrint around the content.
template <class F> void FrameRow(int row, F content) {
    BoxRow(row);
    ShimmerPrint(kVertical);
    content();
    ShimmerPrint(kVertical);
}

void Blanks(int n) {
    for (int i = 0; i < n; ++i)
        PutChar(' ');
}

} // namespace

void AboutBox() {
    constexpr int inner = 72;
    ClearWorkArea();
    // The top line is as wide as the rows under it.
    BoxRow(3);
    ShimmerPrint("\xda" + FrameLine(inner) + "\xbf");
    for (int row = 4; row <= 21; ++row) {
        // Row 13 is an inner divider: two blanks, 68 columns of line and two blanks fill the 72
        // inner columns.
        if (row == 13) {
            BoxRow(row);
            ShimmerPrint("│  "_cp);
            ShimmerPrint(FrameLine(68));
            ShimmerPrint("  │"_cp);
            continue;
        }
        FrameRow(row, [&] {
            switch (row) {
            case 5:
                CursorRight(15);
                ColourPrint("ZAV Voting Door Version " ZV_VERSION " ßeta Release"_cp);
                CursorRight(16);
                break;
            case 6:
                Centred(kAboutLine, inner);
                break;
            case 11: {
                // The text is cut to 72 columns. The lead is worked out from 73, so with an odd
                // remainder the spare column goes before the text. For example, 40 characters give
                // a lead of 16 and 16 trailing blanks.
                std::string s = LangString(kStrRunningOn).substr(0, inner);
                int lead = (73 - Len(s)) / 2;
                CursorRight(lead);
                ColourPrint(s);
                Blanks(inner - lead - Len(s));
                break;
            }
            case 15:
                CursorRight(11);
                ColourPrint("I'd Like To Thank The Following People Who Helped");
                CursorRight(12);
                break;
            case 16:
                CursorRight(15);
                ColourPrint("And Supported The Development Of ZAV-Vote:");
                CursorRight(15);
                break;
            case 18:
            case 19:
            case 20:
                Centred(kThanks[static_cast<std::size_t>(row - 18)], inner);
                break;
            // Every other row is blank: the cursor skips all 72 inner columns.
            default:
                CursorRight(inner);
                break;
            }
        });
    }

    // The bottom line holds the key prompt; the two runs of line fill the 72 columns.
    BoxRow(22);
    // The prompt is capped at 58 characters so that both line runs stay zero or more; n + rest +
    // the prompt's length is always 64. For example, a 20-character prompt gives n = 22 and rest =
    // 22.
    std::string prompt = LangString(kStrPressAnyKey).substr(0, 58);
    int n = (65 - Len(prompt)) / 2;
    int rest = 64 - Len(prompt) - n;
    ShimmerPrint("\xc0" + FrameLine(n) + "\xb4 ");
    ColourPrint(prompt + " " + BracketPair());
    ShimmerPrint(" \xc3" + FrameLine(rest) + "\xd9");
    // Steps back over the rest + 3 columns of frame after the prompt, and two more into the
    // bracket pair, where the cursor waits for the key.
    PutString("\x1b[" + std::to_string(rest + 5) + "D");

    WaitKey();
    ClearWorkArea();
    // The work area is cleared again and the logo redrawn; the caller then redraws the main menu
    // itself.
    CallShowLogo();
}

void LockOutNotice() {
    std::string file = Door.DataPath + kLockOutScreenFile;
    // A sysop-supplied screen replaces the built-in box, and the prompt is centred on whatever row
    // the file left the cursor on.
    if (FileExists(file)) {
        ShowTextFile(file);
        ShowCentred(Screen().CursorY(), LangString(kStrPressAnyKey) + " " + BracketPair());
        PutString("\x1b[2D");
    } else {
        constexpr int inner = 73;
        DrawTopBorder();
        CallShowLogo();
        BoxRow(13);
        ShimmerPrint("\xda" + FrameLine(inner) + "\xbf");
        FrameRow(14, [] {
            CursorRight(23);
            ColourPrint(kTitle);
            CursorRight(22);
        });
        FrameRow(15, [] { Centred(kLockOutLine, inner); });
        FrameRow(16, [] { CursorRight(inner); });
        FrameRow(17, [] {
            ColourPrint(
                "   Your SysOp Has Gotten Tired Of Your Petulant Behaviour, And As Such   ");
        });
        FrameRow(18, [] {
            CursorRight(6);
            ColourPrint("Has Locked You Out Of This Door.  Next Time Follow The Rules.");
            CursorRight(6);
        });
        FrameRow(19, [] { PutString("\x1b[73C"); });
        std::string prompt = LangString(kStrPressAnyKey).substr(0, 66);
        FrameRow(20, [&] {
            // The trailing blanks count the space and the bracket pair as four columns, so the row
            // still ends at the right-hand bar.
            int lead = (70 - Len(prompt)) / 2;
            CursorRight(lead);
            ColourPrint(prompt + " " + BracketPair());
            Blanks(inner - lead - Len(prompt) - 4);
        });
        BoxRow(21);
        ShimmerPrint("\xc0" + FrameLine(inner) + "\xd9");
        DrawBottomBorder();
        // The bottom border moved the cursor, so it is put back on row 20. For example, a
        // 20-character prompt sits in columns 30 to 49, and the cursor goes to column 52, the
        // second column of the bracket pair.
        int L = Len(prompt);
        MoveCursor(L + (84 - L) / 2, 20);
    }
    WaitKey();
}

void ReturnToBbs() {
    constexpr int inner = 72;
    ClearLowerArea();
    BoxRow(13);
    ShimmerPrint("\xda" + FrameLine(inner) + "\xbf");
    FrameRow(14, [] {
        CursorRight(22);
        ColourPrint(kTitle);
        CursorRight(22);
    });
    FrameRow(15, [] { Centred(kFarewellLine, inner); });
    for (int row = 16; row <= 20; ++row)
        FrameRow(row, [] { PutString("\x1b[72C"); });
    BoxRow(21);
    ShimmerPrint("\xc0" + FrameLine(inner) + "\xd9");

    std::string question = LangString(kStrAskReallyLeave);
    if (Cfg.ConfirmReturn) {
        ShowCentred(17, question + " " + WideBracketPair());
        PutString("\x1b[4D");
        // Only a result of 0 goes on to the farewell; any other answer clears the box, redraws the
        // menu and returns to the main loop.
        if (AskYesNo(true) != 0) {
            ClearLowerArea();
            CallDrawMainMenu();
            return;
        }
    }

    std::string line = LangString(kStrFarewell);
    if (Cfg.ConfirmReturn) {
        // Wide enough to cover the question it replaces.
        while (Len(line) < Len(question) + 6 && line.size() < 78)
            line = " " + line + " ";
    }
    ShowCentred(17, line);
    PutString("\x1b[20;6H\x1b[0;34m▀\x1b[1m■\x1b[36m▄\x1b[34m■\x1b[0;34m▀\x1b[1m■\x1b[36m▄\x1b[34m■"
              "\x1b[0;34m▀\x1b[1m■\x1b[36m▄\x1b[34m■\x1b[0;34m▀\x1b[1m■\x1b[36m▄\x1b[34m■"_cp);
    PutString("\x1b[0;34m▀\x1b[1m■\x1b[36m▄\x1b[34m■\x1b[0;34m▀\x1b[1m■\x1b[0;34m───══════\x1b[1m"
              "\x10 "_cp);
    // The BBS name with its dots is cut to 24 characters so the line after the bar stays on the
    // screen.
    std::string name = (Cfg.BbsName + "...").substr(0, 24);
    ColourPrint("Returning To " + name);
    PutString("\x1b[24;1H");
    Delay(180);
    DoorExit();
}

} // namespace zv
