// The one screen on which a caller picks a booth: the booths the purpose admits, listed by
// title in one or two framed columns of twelve, chosen with the cursor keys or by number.
#pragma once

#include <cstdint>
#include <vector>

namespace zv {

enum class BoothListPurpose : std::uint8_t { ForDeletion = 0, ForVoting = 1, ForResults = 2 };

struct BoothListState {
    // The list number shown first on the page: 1, 13, 25, ...
    std::uint8_t ListTop = 1;
    // The list number last chosen on a results list (0 = none), so that the results loop
    // reopens the list where the caller left it.
    std::uint8_t ResultsListPosition = 0;
};
extern BoothListState BoothList;
void ResetBoothListState();

// A sysop: a caller at or above the configured sysop level.
bool CallerIsSysop();

// The booth positions the purpose admits, in booth order or newest first.
std::vector<std::uint8_t> BuildBoothList(BoothListPurpose purpose);

// Returns the booth position of the chosen entry, or 0 (ESC, the number 0, an empty list).
std::uint8_t SelectBooth(BoothListPurpose purpose);

// Drawing operations on the state of the running SelectBooth.
void DrawBoothList();
void RedrawBoothEntries();
void HighlightBoothEntry();
void UnhighlightBoothEntry();

} // namespace zv
