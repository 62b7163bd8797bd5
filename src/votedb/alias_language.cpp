#include "votedb/alias_language.h"

#include "config/drop_files.h"
#include "config/file_names.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/input.h"
#include "door/language.h"
#include "door/log.h"
#include "door/output.h"
#include "localscreen/local_screen.h"
#include "platform/files.h"
#include "platform/state.h"
#include "platform/text.h"
#include "votedb/prompts.h"
#include "votedb/vote_db.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

LanguageListState Languages;

void ResetLanguageListState() {
    Languages = LanguageListState{};
}

static const bool kRegistered = platform::RegisterStateReset(&ResetLanguageListState);

namespace {

constexpr int kFileNameWidth = 12;
constexpr std::size_t kDisplayNameWidth = 15;
constexpr std::size_t kLanguageNameLength = 8;

// The list box: column 30, rows 13-21; entries from column 32 on rows 14-20.
constexpr int kBoxColumn = 30;
constexpr int kEntryColumn = 32;
constexpr int kFirstEntryRow = 14;

constexpr std::array<std::string_view, 4> kWelcome = {
    " Welcome new user!  Before entering, ZAV-Vote requires that you enter    ",
    " an alias to use when writing booth comments.  If you would simply like  ",
    " to use your real name, leave this line blank (you can change it from    ",
    " the setup menu if you change your mind).  What would you like others    ",
};
constexpr std::string_view kWelcomePrompt = " to know you by?  ";

// The part of a file name before its first ".".
std::string BaseName(std::string_view fileName) {
    return std::string(fileName.substr(0, fileName.find('.')));
}

// A stored or listed language name can only be a plain name: nothing that leads out of the
// door's directory or cuts the path short.
bool PlainName(std::string_view name) {
    return !name.empty() && name.size() <= kLanguageNameLength &&
           name.find_first_of(std::string_view("/\\.\0", 4)) == std::string_view::npos;
}

// The file's bytes as the loader looks at them, or nothing when it cannot be read.
std::optional<std::string> ReadLanguageFile(const std::string& path) {
    std::optional<std::string> bytes = platform::ReadWholeFile(path);
    if (bytes && bytes->size() > static_cast<std::size_t>(kLanguageFileMax))
        bytes->resize(static_cast<std::size_t>(kLanguageFileMax));
    return bytes;
}

// Whether these bytes load as the caller's language over the default now in memory. Tried
// on a copy: the loaded table stays as it is.
bool LoadsAsPersonal(const std::string& bytes) {
    auto scratch = std::make_unique<LanguageTable>(static_cast<const LanguageTable&>(Lang));
    return LoadPersonalTable(bytes, *scratch, nullptr) == LanguageLoad::Ok;
}

std::string LanguagePath(std::string_view name) {
    return platform::ResolvePath(Door.DataPath, std::string(name) + kLanguageExt);
}

// Language names are file names, which the door matches in any case.
bool SameLanguage(std::string_view a, std::string_view b) {
    return SameIgnoringCase(a, b);
}

std::string EntryName(const LanguageEntry& e) {
    return BaseName(e.FileName);
}

// Entry p of the list on its row of the box, with or without the bar.
void DrawEntry(int p, bool bar) {
    MoveCursor(kEntryColumn, p - Languages.LanguageTop + kFirstEntryRow);
    std::string text =
        " " + PadRight(Languages.LanguageList[static_cast<std::size_t>(p)].DisplayName, 16);
    if (bar) {
        SetColour(Cfg.ColourBarFore, Cfg.ColourBarBack);
        PutString(text);
    } else {
        SetBackground(0);
        ColourPrint(text);
    }
}

void DrawEntries() {
    const int last =
        std::min<int>(Languages.LanguageTop + kLanguageRows - 1, Languages.LanguageCount);
    for (int p = Languages.LanguageTop; p <= last; ++p)
        DrawEntry(p, p == Languages.LanguageChoice);
}

void DrawLanguageBox() {
    const std::string line = FrameLine(19);
    MoveCursor(kBoxColumn, 13);
    ShimmerPrint("\xda" + line + "\xbf");
    for (int row = 14; row <= 20; ++row) {
        MoveCursor(kBoxColumn, row);
        ShimmerPrint("\xb3");
        CursorRight(19);
        ShimmerPrint("\xb3");
    }
    MoveCursor(kBoxColumn, 21);
    ShimmerPrint("\xc0" + line + "\xd9");
}

// Moves the bar to entry p. A list longer than the box scrolls so that the bar stays on one
// of its seven rows.
void MoveLanguageBar(int p) {
    const int old = Languages.LanguageChoice;
    Languages.LanguageChoice = static_cast<std::uint8_t>(p);
    int top = Languages.LanguageTop;
    if (p < top) top = p;
    if (p > top + kLanguageRows - 1) top = p - kLanguageRows + 1;
    if (top != Languages.LanguageTop) {
        Languages.LanguageTop = static_cast<std::uint8_t>(top);
        DrawEntries();
        return;
    }
    DrawEntry(old, false);
    DrawEntry(p, true);
}

// The chosen language into the caller's record, saved at once.
// False, with the reason shown, when it could not be stored.
bool TakeLanguage(const std::string& name) {
    const ChangeOutcome stored =
        StoreLanguage(std::string_view(name).substr(0, kLanguageNameLength));
    if (!stored.Done()) ShowRefused(stored.Result);
    return stored.Done();
}

} // namespace

void CountLanguageFiles() {
    std::vector<std::string> files =
        platform::FindFiles(Door.DataPath, std::string("*") + kLanguageExt);
    Votes.SingleLanguage = files.size() == 1;
    if (Votes.SingleLanguage) Cfg.DefaultLanguage = BaseName(files.front()).substr(0, 8);
}

bool LanguageUsable(std::string_view name) {
    if (!PlainName(name)) return false;
    std::optional<std::string> bytes = ReadLanguageFile(LanguagePath(name));
    return bytes && LoadsAsPersonal(*bytes);
}

void ForgetUnusableLanguage() {
    if (Votes.SingleLanguage) return;
    FindUser();
    UserRecord& user = Votes.CurrentUser;
    if (user.Language.empty() || LanguageUsable(user.Language.View())) return;
    StoreLanguage("");
}

void BuildLanguageList() {
    Languages.LanguageCount = 0;
    for (const std::string& file :
         platform::FindFiles(Door.DataPath, std::string("*") + kLanguageExt)) {
        if (Languages.LanguageCount >= kMaxLanguages) break;
        // The record keeps at most eight characters of the name: a longer one could never
        // be loaded again.
        std::string base = BaseName(file);
        if (base.size() + 4 != file.size() || !PlainName(base)) continue;
        std::optional<std::string> bytes =
            ReadLanguageFile(platform::ResolvePath(Door.DataPath, file));
        if (!bytes || bytes->size() < 1 + 16 || !LoadsAsPersonal(*bytes)) continue;
        std::size_t len =
            std::min<std::size_t>(static_cast<unsigned char>((*bytes)[1]), kDisplayNameWidth);
        LanguageEntry& e = Languages.LanguageList[++Languages.LanguageCount];
        e.FileName = PadRight(file, kFileNameWidth);
        e.DisplayName =
            PadRight(std::string_view(*bytes).substr(2, len), static_cast<int>(kDisplayNameWidth));
    }
}

void SortLanguageList() {
    auto upper = [](char c) { return static_cast<unsigned char>(UpperAscii(c)); };
    auto before = [&](const LanguageEntry& a, const LanguageEntry& b) {
        return std::lexicographical_compare(a.DisplayName.begin(), a.DisplayName.end(),
                                            b.DisplayName.begin(), b.DisplayName.end(),
                                            [&](char x, char y) { return upper(x) < upper(y); });
    };
    auto first = Languages.LanguageList.begin() + 1;
    std::stable_sort(first, first + Languages.LanguageCount, before);
}

void SelectLanguage(bool onlyIfNeeded) {
    UserRecord& user = Votes.CurrentUser;
    // 1. A language the door can no longer load is forgotten.
    if (!LanguageUsable(user.Language.View()))
        user.Language = "";
    else if (onlyIfNeeded)
        return;

    // 2.-4. The list; none, or one, needs no choice.
    BuildLanguageList();
    if (Languages.LanguageCount == 0) {
        ColourPrint("No language files exist!  Unable to run ZAV-Vote...\r\n");
        DoorExit();
    }
    if (Languages.LanguageCount == 1) {
        std::string name = EntryName(Languages.LanguageList[1]);
        if (!SameLanguage(name, user.Language.View()) && TakeLanguage(name))
            LoadLanguage(name, true);
        return;
    }
    SortLanguageList();

    // 6.-7. The box.
    Languages.LanguageTop = 1;
    Languages.LanguageChoice = 1;
    ClearLowerArea();
    ShowCentred(12, LangString(kStrChooseLanguage));
    DrawLanguageBox();
    if (!Out.BottomBorderDrawn) DrawBottomBorder();
    DrawEntries();

    // 8. The bar. A list longer than the box does not wrap: the bar stops at either end.
    const int count = Languages.LanguageCount;
    const bool wraps = count <= kLanguageRows;
    std::uint8_t key = 0;
    while (true) {
        key = GetKey();
        if (key == KeyEnter || key == ' ') break;
        if (key == KeyEscape && !user.Language.empty()) break;
        const int at = Languages.LanguageChoice;
        if (key == KeyUp || key == KeyLeft) {
            if (at > 1)
                MoveLanguageBar(at - 1);
            else if (wraps)
                MoveLanguageBar(count);
        } else if (key == KeyDown || key == KeyRight) {
            if (at < count)
                MoveLanguageBar(at + 1);
            else if (wraps)
                MoveLanguageBar(1);
        }
    }

    // 9. Only a new choice is saved, logged and loaded.
    const LanguageEntry& chosen = Languages.LanguageList[Languages.LanguageChoice];
    std::string name = EntryName(chosen);
    if (key != KeyEscape && !SameLanguage(name, user.Language.View()) && TakeLanguage(name)) {
        WriteLog("User selected language: " + chosen.DisplayName);
        LoadLanguage(name, true);
    }
    ClearLowerArea();
}

void ChooseAlias() {
    const std::string line = FrameLine(73);
    MoveCursor(3, 13);
    ShimmerPrint("\xda" + line + "\xbf");
    for (int i = 0; i < 4; ++i) {
        MoveCursor(3, 14 + i);
        ShimmerPrint("\xb3");
        ColourPrint(kWelcome[static_cast<std::size_t>(i)]);
        ShimmerPrint("\xb3");
    }
    MoveCursor(3, 18);
    ShimmerPrint("\xb3");
    ColourPrint(kWelcomePrompt);
    CursorRight(55);
    ShimmerPrint("\xb3");
    for (int row = 19; row <= 20; ++row) {
        MoveCursor(3, row);
        ShimmerPrint("\xb3");
        CursorRight(73);
        ShimmerPrint("\xb3");
    }
    MoveCursor(3, 21);
    ShimmerPrint("\xc0" + line + "\xd9");
    if (!Out.BottomBorderDrawn) DrawBottomBorder();

    UserRecord& user = Votes.CurrentUser;
    std::string field;
    while (true) {
        SetForeground(Cfg.ColourInput);
        EditField(field, {.MaxLength = 30, .Column = 22, .Row = 18});
        if (!field.empty()) {
            field = ProperCase(field);
        } else {
            // A blank field means the real name. The sysop sees it in the field; the caller's
            // field stays blank and the question names it.
            field = user.RealName.Str();
            if (!Cfg.LocalDisplayOff) Screen().Write(field);
        }
        MoveCursor(5, 20);
        if (IsNameFree(field)) {
            SetTextParam(field);
            std::string question = LangString(kStrAskUseAlias) + "  " + WideBracketPair();
            ColourPrint(question);
            PutString("\x1b[4D");
            if (AskYesNo(true) == 0) {
                const ChangeOutcome stored = StoreAlias(field, false);
                if (stored.Result != ChangeResult::NameTaken) {
                    // Nothing else keeps the caller from the door: the alias is asked for
                    // again at the next start.
                    if (!stored.Done()) ShowRefused(stored.Result);
                    break;
                }
                // Another node's caller took it meanwhile: asked again, as for a taken name.
                MoveCursor(5, 20);
                SetBackground(0);
                PutString(std::string(std::min<std::size_t>(question.size(), 72), ' '));
                MoveCursor(5, 20);
                ColourPrint(LangString(kStrAliasTaken) + "  " + BracketPair());
                PutString("\x1b[2D");
                WaitKey();
            }
            // The field and 41 blanks, or the question where a language's is longer.
            MoveCursor(5, 20);
            SetBackground(0);
            PutString(std::string(
                std::max(field.size() + 41, std::min<std::size_t>(question.size(), 72)), ' '));
        } else {
            ColourPrint(LangString(kStrAliasTaken) + "  " + BracketPair());
            PutString("\x1b[2D");
            WaitKey();
            MoveCursor(5, 20);
            SetBackground(0);
            PutString(std::string(72, ' '));
        }
    }
}

} // namespace zv
