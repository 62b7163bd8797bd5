// A booth's results: counts, per cents and bars scaled to the leading answer, a side box with
// the booth's number, title and date, and the offer to read the comments.
#pragma once

#include "votedb/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

// The figures of one answer record.
struct ResultFigures {
    std::uint16_t VoteSum = 0;
    std::uint8_t TopTally = 0;
    std::uint8_t AnswerWidth = 4;
};
ResultFigures ComputeResultFigures(const AnswerRecord& answers);

// The whole per cent of a tally, halves rounded up (0 when there are no votes).
int PercentOf(std::uint8_t tally, std::uint16_t voteSum);
// The per-cent text of a tally ("  0" when there are no votes), three characters.
std::string PercentText(std::uint8_t tally, std::uint16_t voteSum);
// The bar length of a tally (0 when there are no votes).
int BarLength(std::uint8_t tally, const ResultFigures& figures);

// What one answer row shows: the results screen draws these and the exports write them.
struct AnswerResult {
    std::uint8_t Tally = 0;
    int Percent = 0;
    std::string PercentText; // three characters
    int Bar = 0;             // bar length in characters (0 when there are no votes)
    int FullBar = 0;         // a leader's bar length: 49 - AnswerWidth
    bool Leader = false;     // the highest tally of a booth with votes (ties all lead)
};
struct BoothResults {
    ResultFigures Figures;
    std::vector<AnswerResult> Answers; // answers 1..AnswerCount
};
BoothResults ComputeBoothResults(const AnswerRecord& answers);

// Draws the results of booth `booth`. Returns true when the caller declined to read the
// comments (the results screen stays up), false when the comment screen ran.
bool ShowResults(std::uint8_t booth);

// The next row of the answer panel of the running ShowResults.
void DrawResultRow();

// Main-menu item 4. On return the caller draws the logo and the main menu again.
void BrowseResults();

} // namespace zv
