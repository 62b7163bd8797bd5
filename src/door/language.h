// Language files (*.VDL): the numbered texts the caller reads, the log lines, and the hot-key
// letters. A session loads the default language whole; once the caller is known, the caller's
// own language replaces strings 1-102 while 104-125 (log lines and a few start-up texts) stay
// in the default language. The table itself (LanguageName, HotKeys, Offsets, Text,
// TextLength) is LanguageTable of door/language_file.h.
#pragma once

#include "door/language_file.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

struct LanguageState : LanguageTable {
    // Session texts for the place-holders, set by whoever fetches a string that uses them.
    std::string BoothParam; // %B: the title of the booth in work, at most 20 characters
    std::string TextParam;  // %T: an alias, an answer, a name; at most 50 characters
};

extern LanguageState Lang;
void ResetLanguageState();

// Set the place-holder texts (cut to 20 and 50 characters).
void SetBoothParam(std::string_view title);
void SetTextParam(std::string_view text);

// The booth figures behind %A (booths in the door) and %H (booths the caller has not voted
// in). The vote database, which owns them, registers a source once; without one both are 0.
struct BoothCounts {
    int Booths = 0;
    int Unvoted = 0;
};
using BoothCountSource = BoothCounts (*)();
// Returns true so that it can initialise a namespace-scope constant.
bool SetBoothCountSource(BoothCountSource source);

// Loads DataPath + name + ".VDL": the whole file (personal = false), or the caller's language
// over the loaded default (personal = true: strings 1-102, the name and the hot keys). Returns
// only on success; a missing, foreign or damaged file ends the session with a message.
void LoadLanguage(std::string_view name, bool personal);

// String n (1..125) with %U %B %T %S %L %A %H (either case) filled in. Every "%" is removed;
// a "%" before any other character leaves that character. Inserted values are not scanned
// again. Numbers outside 1..125 give "".
std::string LangString(int n);

// The 16 hot-key letters: HotKeys()[n - 1] is letter n (1 Yes, 2 No, 3-9 main menu, ...).
std::string_view HotKeys();
// Whether key is hot key n (1-16) of the loaded language.
bool IsHotKey(std::uint8_t key, int n);
// The loaded language's display name.
std::string_view LanguageName();

} // namespace zv
