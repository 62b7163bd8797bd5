// The voting screen: one booth's question and answers, the caller's choice, an answer of the
// caller's own where the booth allows it, and the two menu actions that lead there.
#pragma once

#include <cstdint>

namespace zv {

// Returns NoClosingPrompt: true after ESC or when the results screen stays up, false when
// the comment screen ran (it ends with its own prompt).
bool VoteOnBooth(std::uint8_t booth);

// Drawing parts of the screen of the running VoteOnBooth.
void DrawVotingHeader();
void DrawAnswerBox();
void HighlightAnswer(int place);
void UnhighlightAnswer(int place);
void ShowVotingHelp();

// Main-menu item 1. On return the caller draws the logo and the main menu again.
void VoteOnChosenBooth();

// What the caller of VoteOnNewBooths still has to do: the logo and the main menu live in the
// session layer above, and so does the start of booth creation after an automatic run.
enum class NewBoothsEnd : std::uint8_t {
    Nothing,     // the screen is as it should be
    MainScreen,  // draw the logo and the main menu
    CreateBooth, // the caller asked for a new booth: draw the logo, then create it
};

// Main-menu item 2 and the automatic runs: every booth not yet voted in, in turn.
NewBoothsEnd VoteOnNewBooths();

} // namespace zv
