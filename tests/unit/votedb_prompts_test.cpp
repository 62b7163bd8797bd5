/*
 * Tests the door's prompt routines against a simulated port and screen: keys are queued with
 * Port().Receive, the routine under test runs, and the test checks its result, what it left unread
 * in Port().Incoming, the bytes in Port().Sent, and the cells and cursor of Screen(). EditField is
 * covered for editing keys, wrapping, CP437 capitalisation and masking filter words as they are
 * typed. The tests then cover the masking routines, AskYesNo, ShowCentred, ShowPaused, WaitKey's
 * spinner, the screen-area clears and FileExists. Calls that can end only at the idle limit run
 * under ExitCodeOf, and the test checks the exit code.
 */
#include "input_test_support.h"
#include "platform/poll.h"

#include "platform/cp437.h"
#include "votedb/prompts.h"
#include "votedb/user_startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zv {
namespace {

using test::ExitCodeOf;

class PromptsTest : public test::InputDoorTest {
  protected:
    // Strings 1 and 2 are the words AskYesNo shows, and 123 is the idle message WaitKey's test
    // finds in the log; bar colours 15 on 1 appear as the "1;37;44" sequence while a field is
    // edited, and SetColour(7, 0) sets the 0x07 attribute the field must restore.
    void SetUp() override {
        InputDoorTest::SetUp();
        test::SetLanguageStrings({{1, "Yes"}, {2, "No"}, {123, "Caller was idle."}});
        Lang.HotKeys = test::kDigitHotKeys;
        Cfg.ColourBarFore = 15;
        Cfg.ColourBarBack = 1;
        Cfg.ColourHighlight = 14;
        Cfg.ColourPrompt = 11;
        SetColour(7, 0);
    }
    // Turns filtering on with the given mask character; filter words are stored from index 1, with
    // the count set to match.
    void Filter(std::vector<std::string> words, char mask) {
        Cfg.FilterEnabled = true;
        Cfg.FilterMaskChar = static_cast<std::uint8_t>(mask);
        Filters.FilterCount = static_cast<std::uint8_t>(words.size());
        for (std::size_t i = 0; i < words.size(); ++i)
            Filters.FilterWords[i + 1] = words[i];
    }
    // The field's cells on the local screen.
    static std::string FieldOnScreen(int column, int row, int length) {
        // Screen columns are counted from 1, so column 5 is index 4 of the row text.
        return Screen().RowText(row).substr(static_cast<std::size_t>(column - 1),
                                            static_cast<std::size_t>(length));
    }
};

// True when every character of s is in kRandomMaskSet, which is how a word masked with '@' is
// checked; an empty string gives true.
bool AllFromMaskSet(std::string_view s) {
    for (char c : s)
        if (kRandomMaskSet.find(c) == std::string_view::npos) return false;
    return true;
}

TEST_F(PromptsTest, EditFieldKeys) {
    // Exit is EditField's return value: the finishing key, or on wrapping the text carried to the
    // next field, and Unread is what stays in the port. In "backspace, home, delete, end", after
    // "abcd" two ^S move the cursor before c, backspace drops b, ^L goes home, DEL drops a, ^P
    // goes to the end, and x gives "cdx". In the long-word wrap the wrapping key k is returned and
    // l stays unread.
    struct Case {
        const char* Name;
        std::string Initial;
        int Max;
        bool Wrap, Capitalise;
        std::string Keys;
        std::string Text, Exit;
        std::string Unread = ""; // keys the field must leave for the next one
    } cases[] = {
        {"full field: typed character replaces the last", "ABCDEFGHIJKLMNOPQRST", 20, false, false,
         "x\r", "ABCDEFGHIJKLMNOPQRSx", ""},
        {"wrap carries the unfinished word", "", 10, true, false, "one two thr", "one two", "thr"},
        {"wrap of one long word cuts it", "", 10, true, false, "abcdefghijkl", "abcdefghij", "k",
         "l"},
        {"first position refuses blank, punctuation, high characters that are no letters", "", 10,
         false, false, " .\x9b\xb0\xf1-/s\r", "/s", ""},
        {"capitalise first letter", "", 10, false, true, "abc\r", "Abc", ""},
        // CP437 letters start a field too, capitalised where CP437 has a capital.
        {"first letter n with tilde", "", 10, false, true, std::string("ñandú\r"_cp),
         std::string("Ñandú"_cp), ""},
        {"first letter e acute", "", 10, false, true, std::string("él\r"_cp), std::string("Él"_cp),
         ""},
        {"first letter u umlaut", "", 10, false, true, std::string("über\r"_cp),
         std::string("Über"_cp), ""},
        {"first letter c cedilla", "", 10, false, true, std::string("ça\r"_cp),
         std::string("Ça"_cp), ""},
        {"first letter a circumflex has no capital", "", 10, false, true, std::string("âme\r"_cp),
         std::string("âme"_cp), ""},
        {"first letter kept as typed without capitalising", "", 10, false, false,
         std::string("ñu\r"_cp), std::string("ñu"_cp), ""},
        {"Greek first letter", "", 10, false, true, std::string("αb\r"_cp), std::string("αb"_cp),
         ""},
        {"ESC keeps the text without trailing blanks", "", 10, false, false, "ab  \x1b", "ab",
         "\x1b"},
        {"backspace, home, delete, end", "", 10, false, false, "abcd\x13\x13\b\x0c\x7f\x10x\r",
         "cdx", ""},
        {"backspace on a full field drops the last character", "", 4, false, false, "abcd\bx\r",
         "abcx", ""},
        {"right stops at the end of the text", "", 10, false, false, "ab\x04\x04\x04z\r", "abz",
         ""},
        {"not wrapping, typing past the end overwrites the last place", "", 3, false, false,
         "abcde\r", "abe", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Keys left over from the previous case are cleared so each case reads only its own.
        Port().Incoming.clear();
        Port().Receive(c.Keys);
        std::string text = c.Initial;
        std::string exit = EditField(text, {.MaxLength = c.Max,
                                            .Column = 5,
                                            .Row = 10,
                                            .Wrap = c.Wrap,
                                            .CapitaliseFirst = c.Capitalise});
        EXPECT_EQ(text, c.Text);
        EXPECT_EQ(exit, c.Exit);
        EXPECT_EQ(std::string(Port().Incoming.begin(), Port().Incoming.end()), c.Unread);
    }
}

TEST_F(PromptsTest, EditFieldDrawsTheFieldAndRestoresTheAttribute) {
    Port().Receive("hi\r");
    std::string text;
    EditField(text, {.MaxLength = 8, .Column = 30, .Row = 7, .CapitaliseFirst = false});
    EXPECT_EQ(FieldOnScreen(30, 7, 8), "hi      ");
    // While editing the field was in the bar colours; once finished it is in the colours
    // from before the edit, and the cursor is back at the field's start.
    EXPECT_NE(Port().Sent.find("\x1b[1;37;44m"), std::string::npos);
    EXPECT_EQ(Screen().At(30, 7).Attr, 0x07);
    EXPECT_EQ(Screen().At(37, 7).Attr, 0x07);
    EXPECT_EQ(Screen().CursorX(), 30);
    EXPECT_EQ(Screen().CursorY(), 7);
}

TEST_F(PromptsTest, EditFieldMasksFilterWordsAsTheyAreTyped) {
    Filter({"DARN"}, '*');
    Port().Receive("oh darn\r");
    std::string text;
    // Without show blanks nothing is redrawn at the end: what the screen shows was masked
    // while typing.
    EditField(
        text,
        {.MaxLength = 20, .Column = 1, .Row = 5, .ShowBlanks = false, .CapitaliseFirst = false});
    EXPECT_EQ(text, "oh ****");
    EXPECT_EQ(FieldOnScreen(1, 5, 7), "oh ****");

    // With '@' the word is masked with characters from kRandomMaskSet rather than '@', so the test
    // checks only the length, the set, and that the screen matches the text.
    Filter({"DARN"}, '@');
    Port().Receive("DaRn\r");
    text.clear();
    EditField(
        text,
        {.MaxLength = 20, .Column = 1, .Row = 6, .ShowBlanks = false, .CapitaliseFirst = false});
    ASSERT_EQ(text.size(), 4u);
    EXPECT_TRUE(AllFromMaskSet(text)) << text;
    EXPECT_EQ(FieldOnScreen(1, 6, 4), text);
}

TEST_F(PromptsTest, WrapCarryIsFilteredAndErasedFromTheField) {
    Filter({"HECK"}, '*');
    // The word is completed by the key that wraps: it is masked before it is carried.
    Port().Receive("go heck");
    std::string text;
    // The field holds 6 characters: "go hec" fills it and the k wraps; the completed "heck" is
    // masked to "****" and returned, "go" stays, and the carried cells are blanked.
    std::string carry = EditField(text, {.MaxLength = 6,
                                         .Column = 1,
                                         .Row = 9,
                                         .Wrap = true,
                                         .ShowBlanks = false,
                                         .CapitaliseFirst = false});
    EXPECT_EQ(text, "go");
    EXPECT_EQ(carry, "****");
    // The carried word's start no longer shows in this field.
    EXPECT_EQ(FieldOnScreen(1, 9, 6), "go    ");
}

TEST_F(PromptsTest, MaskingFindsEveryOccurrenceInAnyCase) {
    Filter({"DARN", "RATS"}, '*');
    std::string text = "Darn it, darn!  rats.";
    MaskAllFilterWords(text);
    EXPECT_EQ(text, "**** it, ****!  ****.");

    text = "rats and darn";
    // Only the first match by list order is masked: DARN comes before RATS, so "darn" at 1-based
    // position 10 is masked and "rats" is left as it was.
    MaskedSpan first = MaskFirstFilterWord(text);
    // List order decides, not the position in the text.
    EXPECT_EQ(first.Position, 10);
    EXPECT_EQ(first.Length, 4);
    EXPECT_EQ(text, "rats and ****");

    // With filtering off, both routines change nothing, and MaskFirstFilterWord reports position 0
    // for no match.
    Cfg.FilterEnabled = false;
    text = "darn";
    MaskAllFilterWords(text);
    EXPECT_EQ(text, "darn");
    EXPECT_EQ(MaskFirstFilterWord(text).Position, 0);
}

TEST_F(PromptsTest, FilterWordsMadeOfMaskCharactersEndMasking) {
    struct Case {
        std::vector<std::string> Words;
        char Mask;
        std::string Text;
    } cases[] = {
        {{"**"}, '*', "a**b**c"},
        {{"A*"}, '*', "a*a*a*"},
        {{"!@", "#"}, '@', "!@!@ ## x"},
        {{"@@@@"}, '@', "@@@@@@@@"},
    };
    // A word made of mask characters would match again after masking; the test needs
    // MaskAllFilterWords to return with the length kept and a second pass to report position 0.
    // With '@' the mask is random, so text equality is checked only for '*'.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Filter(c.Words, c.Mask);
        std::string text = c.Text;
        MaskAllFilterWords(text); // must return
        EXPECT_EQ(text.size(), c.Text.size());
        // An occurrence that is all mask characters already is left alone, so typing it
        // does not report a masking each time.
        std::string again = text;
        MaskedSpan m = MaskFirstFilterWord(again);
        if (c.Mask != '@') {
            EXPECT_EQ(again, text);
        }
        EXPECT_EQ(m.Position, 0);
    }
}

TEST_F(PromptsTest, AskYesNoKeys) {
    // A Result of 0 is yes, 1 is no, and 2 is the ^C case; Shown is read at the cursor's column
    // 40, with "No " padded to the width of "Yes". With Yes showing, a first N only shows No, so
    // "NN" answers no; every case must consume all its keys.
    struct Case {
        bool Default;
        std::string Keys;
        int Result;
        std::string Shown; // the word on screen at the end
    } cases[] = {
        {true, "Y", 0, "Yes"},   {true, "y", 0, "Yes"},          {true, "NN", 1, "No "},
        {true, "N\r", 1, "No "}, {true, "\x1b", 1, "No "},       {true, "\r", 0, "Yes"},
        {true, " \r", 1, "No "}, {true, "\x04\x05\r", 0, "Yes"}, {true, "\x03", 2, "Yes"},
        {false, "\r", 1, "No "}, {false, "Y", 0, "Yes"},         {false, "qz\x18\r", 0, "Yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        Port().Incoming.clear();
        Port().Receive(c.Keys);
        MoveCursor(40, 12);
        EXPECT_EQ(AskYesNo(c.Default), c.Result);
        EXPECT_EQ(Screen().RowText(12).substr(39, 3), c.Shown);
        EXPECT_TRUE(Port().Incoming.empty());
    }
}

TEST_F(PromptsTest, AskYesNoNoKeyWithYesShowingOnlyShowsNo) {
    Port().Receive("N");
    MoveCursor(40, 12);
    // Nothing else comes: the question is still open when the idle limit ends the session.
    Cfg.InactivityTimeout = 2;
    In.LastKeyTime = ClockSeconds();
    EXPECT_EQ(ExitCodeOf([] { AskYesNo(true); }), 0);
    EXPECT_EQ(Screen().RowText(12).substr(39, 3), "No ");
}

TEST_F(PromptsTest, ShowCentredColumn) {
    ShowCentred(5, std::string(30, 'x'));
    // The starting column is (82 - length) div 2: 30 characters give (82 - 30) div 2 = 26, which
    // is index 25 of the row.
    EXPECT_EQ(Screen().RowText(5).find('x'), 25u); // column 26
    ShowCentred(6, "abcd");
    EXPECT_EQ(Screen().RowText(6).find('a'), 38u); // (82 - 4) div 2 = 39
}

TEST_F(PromptsTest, ShowPausedMarkerByGraphicsMode) {
    // Mode 1 gets the plain marker and mode 3 the coloured one; either way the key is returned and
    // the marker is erased by eight backspace, blank, backspace triples, leaving the eight cells
    // blank.
    for (int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        Caller.GraphicsMode = static_cast<std::uint8_t>(mode);
        Port().Sent.clear();
        Port().Receive("k");
        MoveCursor(1, 8);
        EXPECT_EQ(ShowPaused(), 'k');
        std::string eraser;
        for (int i = 0; i < 8; ++i)
            eraser += "\b \b";
        const std::string marker =
            mode == 1 ? "[PauSeD]"
                      : "\x1b[0;31;40m[\x1b[1;30mP\x1b[0;37;40ma\x1b[1muS\x1b[0;37;40me"
                        "\x1b[1;30mD\x1b[0;31;40m]\x1b[0;37;40m";
        EXPECT_NE(Port().Sent.find(marker), std::string::npos);
        EXPECT_EQ(Port().Sent.substr(Port().Sent.size() - eraser.size()), eraser);
        EXPECT_EQ(Screen().RowText(8).substr(0, 8), std::string(8, ' '));
    }
}

TEST_F(PromptsTest, WaitKeyCyclesTheSpinnerUntilAKey) {
    Cfg.PauseSpinner = "|/-";
    Cfg.InactivityTimeout = 1; // the only way this test's wait ends: no key ever comes
    In.LastKeyTime = ClockSeconds();
    const std::uint64_t waits = platform::WaitsSoFar();
    EXPECT_EQ(ExitCodeOf([] { WaitKey(); }), 0);
    const std::string& sent = Port().Sent;
    // A frame every 100 ms through the idle second, and one wake-up for each, no more.
    std::size_t frames = 0;
    // Each spinner frame is a character followed by "\x1b[D", the cursor-left sequence, so
    // counting that sequence counts frames.
    for (auto at = sent.find("\x1b[D"); at != std::string::npos; at = sent.find("\x1b[D", at + 1))
        ++frames;
    EXPECT_GE(frames, 10u);
    EXPECT_LE(frames, 12u);
    EXPECT_LE(platform::WaitsSoFar() - waits, frames + 2);
    // The frames must come in the spinner's order, |, / and -, and then | again.
    std::size_t a = sent.find("|\x1b[D");
    ASSERT_NE(a, std::string::npos);
    std::size_t b = sent.find("/\x1b[D", a);
    std::size_t c = sent.find("-\x1b[D", b);
    std::size_t d = sent.find("|\x1b[D", c);
    EXPECT_NE(d, std::string::npos) << "spinner should wrap round to its first character";
    EXPECT_NE(Log().find("Caller was idle."), std::string::npos);
}

TEST_F(PromptsTest, WaitKeyWithEmptySpinnerStillWaitsAndReturnsKey) {
    Cfg.PauseSpinner = "";
    Port().Receive("q");
    EXPECT_EQ(WaitKey(), 'q');
    EXPECT_EQ(Prompts.LastKey, 'q');

    Port().Sent.clear();
    Cfg.InactivityTimeout = 1;
    In.LastKeyTime = ClockSeconds();
    // Port().Sent was cleared first, so any cursor-left sequence found must come from this wait.
    std::int64_t start = platform::MonotonicMs();
    EXPECT_EQ(ExitCodeOf([] { WaitKey(); }), 0);
    // It waited in its rhythm (the clock moved on to the idle limit) and drew no spinner.
    EXPECT_GE(platform::MonotonicMs() - start, 1000);
    EXPECT_EQ(Port().Sent.find("\x1b[D"), std::string::npos);
}

TEST_F(PromptsTest, ClearAreasKeepTheRestOfTheScreen) {
    // Every row is filled with text in attribute 0x1E so the clears show which rows they blank:
    // ClearLowerArea blanks rows 12 to 22 and leaves the cursor at row 22, column 1, and
    // ClearWorkArea blanks rows 3 to 22 and resets the colours to 7 on 0.
    for (int row = 1; row <= 24; ++row)
        Screen().PutText(1, row, "row text", 0x1E);
    ClearLowerArea();
    EXPECT_EQ(Screen().RowText(11).substr(0, 8), "row text");
    for (int row = 12; row <= 22; ++row)
        EXPECT_EQ(Screen().RowText(row), std::string(80, ' ')) << row;
    EXPECT_EQ(Screen().RowText(23).substr(0, 8), "row text");
    EXPECT_EQ(Screen().CursorY(), 22);
    EXPECT_EQ(Screen().CursorX(), 1);

    ClearWorkArea();
    EXPECT_EQ(Screen().RowText(2).substr(0, 8), "row text");
    for (int row = 3; row <= 22; ++row)
        EXPECT_EQ(Screen().RowText(row), std::string(80, ' ')) << row;
    EXPECT_EQ(Screen().RowText(23).substr(0, 8), "row text");
    EXPECT_EQ(Out.CurrentFg, 7);
    EXPECT_EQ(Out.CurrentBg, 0);
}

TEST_F(PromptsTest, FileExistsMatchesDosNamesInAnyCase) {
    // The file is written in lower case and asked for in upper case; a directory with a matching
    // name does not count as a file.
    WriteFile("logo.ans", "x");
    std::filesystem::create_directory(PathOf("MAINHELP.ANS"));
    EXPECT_TRUE(FileExists(Dir() + "LOGO.ANS"));
    EXPECT_FALSE(FileExists(Dir() + "LOGO.ASC"));
    EXPECT_FALSE(FileExists(Dir() + "MAINHELP.ANS"));
}

} // namespace
} // namespace zv
