/*
 * Loads the door's language file into the shared Lang state and expands its strings for display.
 * LoadLanguage reads at most kLanguageFileMax bytes from the file named after the language in
 * DataPath, hands them to the personal or whole table loader, and ends the session when the file
 * is missing, cut short or damaged. LangString replaces %-placeholders with the caller's name, the
 * booth and text parameters, the BBS name, the language name or booth counts from a registered
 * source. SetBoothCountSource must run before %A and %H can show real counts.
 */
#include "door/language.h"

#include "config/drop_files.h"
#include "config/file_names.h"
#include "config/settings.h"
#include "config/sysop_notice.h"
#include "door/init_exit.h"
#include "door/output.h"
#include "door/run_error.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/state.h"
#include "platform/text.h"

namespace zv {

LanguageState Lang;

void ResetLanguageState() {
    Lang = LanguageState{};
}

// Registering at static initialisation puts ResetLanguageState among the resets that
// platform::RegisterStateReset collects.
static const bool kRegistered = platform::RegisterStateReset(&ResetLanguageState);

namespace {

// Null until SetBoothCountSource sets it; InsertedText then uses a default BoothCounts for %A and
// %H.
BoothCountSource gCountSource = nullptr;

// Parameters are cut to these lengths both when they are set and again when they are inserted.
constexpr std::size_t kBoothParamMax = 20;
constexpr std::size_t kTextParamMax = 50;

std::string LanguagePath(std::string_view name) {
    return FullPath(platform::ResolvePath(Door.DataPath, std::string(name) + kLanguageExt));
}

std::string CompileAdvice(std::string_view name) {
    return "; make it with zavvote-lang SOURCE.TXT " + LanguagePath(name) +
           " (lang/english.txt is the English source)";
}

// The 2.2 second pause gives the caller time to read the message before DoorExit ends the session.
[[noreturn]] void LanguageMissing(std::string_view name) {
    NoteForSysop("the language file " + LanguagePath(name) + " is missing" + CompileAdvice(name));
    ColourPrint("Unable To Find " + Door.DataPath + std::string(name) + ".VDL!\r\n");
    ColourPrint("Please run zavvote-lang to create the default language file.");
    Delay(2200);
    DoorExit();
}

[[noreturn]] void LanguageInvalid(std::string_view name, const std::string& reason) {
    NoteForSysop(
        LanguagePath(name) + " is not a usable language file" +
        (reason.empty() ? std::string(" (its version byte is not 2)") : " (" + reason + ")") +
        CompileAdvice(name));
    // An empty reason comes from NotLanguage, the version check; Damaged passes the loader's own
    // reason.
    if (reason.empty())
        ColourPrint("Invalid Language File!");
    else
        ColourPrint("Invalid Language File " + std::string(name) + ".VDL: " + reason + "!");
    Delay(1000);
    DoorExit();
}

// A language name becomes part of a path: one that could reach outside the door's directory
// or cut the name short is treated as a file that is not there.
bool UsableName(std::string_view name) {
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Letters not listed here give an empty string, so this switch and IsPlaceHolder must name the
// same letters.
std::string InsertedText(char letter) {
    switch (letter) {
    case 'U':
        return Caller.UserName;
    case 'B':
        return Lang.BoothParam.substr(0, kBoothParamMax);
    case 'T':
        return Lang.TextParam.substr(0, kTextParamMax);
    case 'S':
        return Cfg.BbsName;
    case 'L':
        return Lang.LanguageName;
    case 'A':
    case 'H': {
        BoothCounts counts = gCountSource ? gCountSource() : BoothCounts{};
        return std::to_string(letter == 'A' ? counts.Booths : counts.Unvoted);
    }
    }
    return {};
}

bool IsPlaceHolder(char c) {
    switch (c) {
    case 'A':
    case 'B':
    case 'H':
    case 'L':
    case 'S':
    case 'T':
    case 'U':
        return true;
    }
    return false;
}

} // namespace

void SetBoothParam(std::string_view title) {
    Lang.BoothParam = std::string(title.substr(0, kBoothParamMax));
}

void SetTextParam(std::string_view text) {
    Lang.TextParam = std::string(text.substr(0, kTextParamMax));
}

bool SetBoothCountSource(BoothCountSource source) {
    gCountSource = source;
    return true;
}

void LoadLanguage(std::string_view name, bool personal) {
    platform::File f;
    if (!UsableName(name) ||
        f.Open(platform::ResolvePath(Door.DataPath, std::string(name) + kLanguageExt),
               platform::OpenMode::Read) != 0)
        LanguageMissing(name);

    // Nothing past the text area is ever used, so no more than that is read.
    std::string bytes(kLanguageFileMax, '\0');
    // The read goes on until the buffer is full or a read returns nothing; CheckIo deals with a
    // read error.
    std::size_t have = 0;
    while (have < bytes.size()) {
        std::size_t got = 0;
        CheckIo(f.ReadSome(bytes.data() + have, bytes.size() - have, &got));
        if (got == 0) break;
        have += got;
    }
    f.Close();
    // The buffer is trimmed to the bytes actually read, so the loaders see the file's real length
    // and can report ShortFile.
    bytes.resize(have);

    std::string reason;
    LanguageLoad result =
        personal ? LoadPersonalTable(bytes, Lang, &reason) : LoadWholeTable(bytes, Lang, &reason);
    switch (result) {
    case LanguageLoad::Ok:
        return;
    case LanguageLoad::NotLanguage:
        // LanguageInvalid does not return, so this case cannot fall into the next.
        LanguageInvalid(name, {});
    case LanguageLoad::ShortFile:
        NoteForSysop(LanguagePath(name) + " is cut short (" + std::to_string(have) + " bytes)" +
                     CompileAdvice(name));
        RunError(platform::kDiskReadError);
    case LanguageLoad::Damaged:
        LanguageInvalid(name, reason);
    }
}

std::string LangString(int n) {
    std::string s(Lang.String(n));
    // The scan goes on after an inserted value, never through it: a value holding "%U" (a
    // caller may call himself that) stays as it is instead of expanding without end.
    std::size_t i = 0;
    // Example: with "Hi %U!" and UserName "Bob", the '%' at 3 is erased, the 'U' is replaced by
    // "Bob", and i moves to 6, past the value, giving "Hi Bob!". A '%' before any other character
    // is simply dropped, so "50%!" becomes "50!".
    while (i < s.size()) {
        if (s[i] != '%') {
            ++i;
            continue;
        }
        s.erase(i, 1);
        if (i < s.size() && IsPlaceHolder(UpperAscii(s[i]))) {
            std::string value = InsertedText(UpperAscii(s[i]));
            s.replace(i, 1, value);
            // Truncation happens after each insertion; i may then pass the end, which ends the
            // loop.
            if (s.size() > static_cast<std::size_t>(kLanguageStringMax))
                s.resize(kLanguageStringMax);
            i += value.size();
        }
    }
    return s;
}

// The view points into Lang.HotKeys and holds only until Lang changes or is reset.
std::string_view HotKeys() {
    return std::string_view(Lang.HotKeys.data(), Lang.HotKeys.size());
}

// n counts from 1; any n outside the hot key list gives false.
bool IsHotKey(std::uint8_t key, int n) {
    return n >= 1 && n <= static_cast<int>(Lang.HotKeys.size()) &&
           key == static_cast<std::uint8_t>(Lang.HotKeys[static_cast<std::size_t>(n - 1)]);
}

std::string_view LanguageName() {
    return Lang.LanguageName;
}

} // namespace zv
