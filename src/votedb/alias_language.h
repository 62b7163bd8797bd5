// Who the caller is to others and which language the door speaks to the caller: counting the
// language files, the language list, and the alias a new caller chooses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

inline constexpr int kMaxLanguages = 150;
// Rows of the language box (14..20).
inline constexpr int kLanguageRows = 7;

struct LanguageEntry {
    std::string FileName;    // the file's name as found, padded with blanks to 12
    std::string DisplayName; // the file's language name, padded with blanks to 15
};

struct LanguageListState {
    // Entries 1..LanguageCount; index 0 is unused.
    std::array<LanguageEntry, kMaxLanguages + 1> LanguageList{};
    std::uint8_t LanguageCount = 0;
    // The entry under the bar and the entry on the box's first row.
    std::uint8_t LanguageChoice = 1;
    std::uint8_t LanguageTop = 1;
};

extern LanguageListState Languages;
void ResetLanguageListState();

// Sets Votes.SingleLanguage when exactly one "*.VDL" is in DataPath; that file then becomes
// Cfg.DefaultLanguage.
void CountLanguageFiles();

// Whether name is a language the door can load for the caller: a plain file name of at most
// 8 characters whose DataPath + name + ".VDL" exists and loads over the default language.
bool LanguageUsable(std::string_view name);
// Before user start-up loads the caller's language: a stored Language the door can no longer
// load is emptied (and saved), so that the caller chooses again instead of being shut out.
void ForgetUnusableLanguage();

// Fills LanguageList from DataPath's "*.VDL" files (those the door can load), in name order.
void BuildLanguageList();
// Orders LanguageList by DisplayName, a..z taken as A..Z; equal names keep their order.
void SortLanguageList();

// The language choice. onlyIfNeeded: return at once when the caller already has a usable
// language (start-up); otherwise always show the list (setup menu).
void SelectLanguage(bool onlyIfNeeded);

// The welcome box of a new caller when aliases are enabled: asks for the alias (blank means
// the real name), refuses one another caller uses, confirms, saves.
void ChooseAlias();

} // namespace zv
