#include "votedb/user_startup.h"

#include "config/drop_files.h"
#include "config/file_names.h"
#include "config/settings.h"
#include "config/sysop_notice.h"
#include "door/init_exit.h"
#include "door/language.h"
#include "door/log.h"
#include "door/output.h"
#include "door/run_error.h"
#include "door/text_routines.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/state.h"
#include "platform/text.h"
#include "votedb/journal.h"
#include "votedb/vote_db.h"

#include <vector>

namespace zv {

FilterState Filters;

void ResetFilterState() {
    Filters = FilterState{};
}

static const bool kRegistered = platform::RegisterStateReset(&ResetFilterState);

namespace {

LockOutNoticeFn gLockOutNotice = nullptr;

// The door's own words for a caller it cannot give a record to.
constexpr std::string_view kUserFileFullNotice =
    "Sorry, this door cannot take any more callers. Please tell your sysop.";

// Lines as a text file reader gives them: ended by CR LF (a lone LF is taken too), each cut
// to 255 characters.
std::vector<std::string> TextLines(const std::string& data) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t end = data.find('\n', at);
        std::size_t next = end == std::string::npos ? data.size() : end + 1;
        if (end == std::string::npos) end = data.size();
        std::size_t stop = end;
        if (stop > at && data[stop - 1] == '\r') --stop;
        std::string line = data.substr(at, stop - at);
        if (line.size() > 255) line.resize(255);
        lines.push_back(std::move(line));
        at = next;
    }
    return lines;
}

bool IsUsable(const std::string& line) {
    return !line.empty() && line[0] != ';';
}

// Reads a plain-text list from DataPath, creating it empty when it is missing.
std::vector<std::string> ReadList(std::string_view name) {
    std::string path = platform::ResolvePath(Door.DataPath, name);
    platform::File f;
    int e = f.Open(path, platform::OpenMode::Read);
    if (e == platform::kFileNotFound) {
        CheckIo(f.Open(path, platform::OpenMode::Create));
        CheckIo(f.Close());
        return {};
    }
    CheckIo(e);
    std::int64_t size = f.Size();
    if (size < 0) RunError(platform::kDiskReadError);
    std::string data(static_cast<std::size_t>(size), '\0');
    CheckIo(f.Read(data.data(), data.size()));
    CheckIo(f.Close());
    return TextLines(data);
}

void RefuseNewCaller() {
    PutString("\r\n\r\n");
    ColourPrint(kUserFileFullNotice);
    PutString("\r\n");
    WriteLog(Caller.UserName + " could not be added: the caller file is full.");
    NoteForSysop("the caller file " + FullPath(DataFileName(kUsersExt)) + " is full (" +
                 std::to_string(kMaxUsers) +
                 " callers) and a new caller was turned away; zavvote-db lists the callers; start "
                 "a new database under another base name with /Fname, or move the four " +
                 Cfg.FileBaseName + " database files aside");
    Delay(2000);
    DoorExit();
}

} // namespace

void SetLockOutNotice(LockOutNoticeFn notice) {
    gLockOutNotice = notice;
}

bool IsExemptFromLockOut(std::string_view name) {
    return name.empty() || (!Door.SysopFullName.empty() && name == Door.SysopFullName);
}

bool IsLockedOut(std::string_view userName) {
    std::vector<std::string> lines = ReadList(kLockOutFileName);
    if (IsExemptFromLockOut(userName)) return false;
    for (const std::string& line : lines)
        if (IsUsable(line) && ProperCase(line) == userName) return true;
    return false;
}

void AppendToLockOutList(std::string_view name) {
    std::string line(name);
    line += "\r\n";
    CheckIo(platform::AppendToFile(platform::ResolvePath(Door.DataPath, kLockOutFileName), line));
}

void LoadFilterList() {
    ResetFilterState();
    for (const std::string& line : ReadList(kFilterFileName)) {
        if (Filters.FilterCount >= kMaxFilterWords) break;
        if (!IsUsable(line)) continue;
        // A line of blanks only (a stray line in a hand-edited list) would mask every blank
        // the callers type; it counts as empty.
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        Filters.FilterWords[++Filters.FilterCount] =
            UpperAscii(std::string_view(line).substr(0, kFilterWordLength));
    }
}

void ExpireBooths() {
    if (Cfg.BoothExpiryDays == 0) return;
    const std::int32_t cutOff = TodayDayNumber() - static_cast<std::int32_t>(Cfg.BoothExpiryDays);
    int n = 1;
    while (n <= Votes.BoothCount) {
        const BoothRecord& booth = Votes.BoothTable[static_cast<std::size_t>(n)];
        if (booth.Created <= cutOff) {
            SetBoothParam(booth.Title);
            // Logged once it is gone from the files: under the held database the position is
            // the files' own, so the deletion is never refused here.
            if (DeleteBooth(static_cast<std::uint8_t>(n)).Done())
                WriteLog(LangString(kStrLogBoothExpired));
        } else {
            ++n;
        }
    }
}

void CreateDefaultBooth() {
    BoothRecord booth;
    booth.Title = "BBS Activities";
    booth.Question1 = "I call this BBS for the...";
    booth.Creator = "ZAV-Vote";
    booth.Created = TodayDayNumber();
    AnswerRecord answers;
    static constexpr std::string_view kAnswers[] = {"Files!", "Onlines!", "Messages!",
                                                    "Files & Messages!"};
    answers.AnswerCount = 4;
    for (std::size_t k = 1; k <= 4; ++k)
        answers.Answer[k] = kAnswers[k - 1];
    if (!AddBooth(booth, answers).Done()) return;
    WriteLog("Default booth \"BBS Activities\" created.");
}

void UserStartup() {
    // 1. The notice that stays up while the database is read.
    ClearScreen();
    ColourPrint(LangString(kStrLoading));

    // 2. The caller's record.
    FindUser();
    if (Votes.UserSlot == 0) RefuseNewCaller();

    // 3. The caller's own language. The name comes from a record file: only a plain file
    // name is taken, never one that would lead out of the door's directory.
    std::string_view language = Votes.CurrentUser.Language.View();
    if (!Votes.SingleLanguage && !language.empty() &&
        language.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos)
        LoadLanguage(language, true);

    // 4. Lock-out.
    if (IsLockedOut(Caller.UserName)) {
        WriteLog(LangString(kStrLogLockedOut));
        if (Cfg.RunMode == kRunInteractive && gLockOutNotice) gLockOutNotice();
        DoorExit();
    }

    // 5. The word filter.
    LoadFilterList();

    // 6. The booths. 7. Expiry, 8. the default booth: with several nodes, in one hold of the
    // database, so that two nodes starting together expire each booth once and make one
    // default booth.
    HoldDatabase();
    LoadBooths();
    EnsureCommentFile();
    ExpireBooths();
    if (Votes.BoothCount == 0) CreateDefaultBooth();
    ReleaseDatabase();

    // 9. What is new for the caller; 10. an automatic run with nothing to show ends here.
    Votes.UnvotedCount = CountUnvotedBooths();
    if (Cfg.RunMode != kRunInteractive && Votes.UnvotedCount == 0) DoorExit();
}

} // namespace zv
