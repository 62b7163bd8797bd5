#include "main/session.h"

#include "booths/booth_list.h"
#include "booths/create_booth.h"
#include "booths/results.h"
#include "booths/voting.h"
#include "comm/port_switch.h"
#include "comm/uart.h"
#include "config/drop_files.h"
#include "config/file_names.h"
#include "config/settings.h"
#include "config/sysop_notice.h"
#include "door/init_exit.h"
#include "door/input.h"
#include "door/language.h"
#include "door/log.h"
#include "door/output.h"
#include "door/run_error.h"
#include "door/sysop_keys.h"
#include "door/text_file.h"
#include "door/text_routines.h"
#include "localscreen/local_screen.h"
#include "localscreen/multitasker.h"
#include "main/main_menu.h"
#include "main/usage.h"
#include "menus/boxes.h"
#include "menus/setup_menu.h"
#include "menus/sysop_menu.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/state.h"
#include "platform/version.h"
#include "votedb/alias_language.h"
#include "votedb/journal.h"
#include "votedb/prompts.h"
#include "votedb/user_startup.h"
#include "votedb/vote_db.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace zv {

SessionState Session;

void ResetSessionState() {
    Session = SessionState{};
}

static const bool kRegistered = platform::RegisterStateReset(&ResetSessionState);

namespace {

std::string InUsePath() {
    return platform::ResolvePath(Door.DataPath, kInUseFileName);
}

void ShowInUseNotice() {
    std::string notice = Door.DataPath + kInUseScreenFile;
    if (FileExists(notice)) {
        ShowTextFile(notice);
        ColourPrint(" ");
        ColourPrint(BracketPair());
    } else {
        ColourPrint("Someone Is Currently Using This Door On Another Node.  Please Try Again "
                    "Later.\r\n\r\n");
        ShowCentred(Screen().CursorY(), "Press Any Key To Continue " + BracketPair());
    }
    PutString("\x1b[2D");
    WaitKey();
}

} // namespace

void InitialiseModules() {
    UartInit();
    CommInit();
    DetectMultitasker();
    InstallRunErrorHook();
}

InUseStamp SessionEndStamp() {
    const platform::DateTime now = platform::Now();
    std::int32_t day = TodayDayNumber();
    int minute = now.Hour * 60 + now.Minute + MinutesLeft();
    // 1440 itself stays on the day; a caller with no time left ends now, not days ago.
    while (minute > 1440) {
        ++day;
        minute -= 1440;
    }
    while (minute < 0) {
        --day;
        minute += 1440;
    }
    return {day, static_cast<std::uint16_t>(minute)};
}

void CheckInUse() {
    const InUseStamp mine = SessionEndStamp();
    const std::string path = InUsePath();
    platform::LockFile& lock = Session.InUseLock;
    // The door is free when no other session holds the lock on INUSE.FLG, whatever end time
    // the file holds: the kernel drops a session's lock when it ends in any way, so a file
    // left by a crash is no longer in use. The lock is taken in one step, so two nodes that
    // start together cannot both find the door free.
    // Multi-node: every session holds it shared, so no node is refused (a single-node session
    // still running holds it exclusively and keeps the others out), and nobody writes or
    // removes it: the file stays for the sessions still running.
    const platform::LockKind kind =
        Cfg.MultiNode ? platform::LockKind::Shared : platform::LockKind::Exclusive;
    bool free = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        CheckIo(lock.Open(path, true));
        // zavvote-db holds the door for moments only: its hold is waited for.
        if (!LockDoorAfterTools(lock, kind)) break;
        // The holder removed the file as it ended, after this node had opened it: a lock on
        // the removed file would keep out nobody, so take the new one.
        if (lock.StillNamed()) {
            free = true;
            break;
        }
        lock.Close();
    }
    if (free && Cfg.MultiNode) return;
    if (free) {
        char bytes[6];
        PutLe32(bytes, static_cast<std::uint32_t>(mine.EndDay));
        PutLe16(bytes + 4, mine.EndMinute);
        CheckIo(lock.Rewrite(std::string_view(bytes, sizeof bytes)));
        Door.InUseHeld = true;
        return;
    }
    // The running session's end time stays: a refused node writes nothing.
    std::string stamp;
    const bool known =
        lock.ReadAll(&stamp) == 0 && stamp.size() >= 6 && stamp.substr(0, 6) != kToolHoldStamp;
    lock.Close();
    std::string until;
    if (known) {
        const std::uint16_t minute = GetLe16(stamp.data() + 4);
        until = ", its caller's time ends " +
                FormatDayNumber(static_cast<std::int32_t>(GetLe32(stamp.data()))) + " " +
                std::to_string(minute / 60) + ":" + (minute % 60 < 10 ? "0" : "") +
                std::to_string(minute % 60);
    }
    NoteForSysop("the door is in use on another node (a running session holds " + FullPath(path) +
                 until + "); try again later, or let several nodes in with MultiNode = yes " +
                 "(zavvote-config)");
    Door.Refused = true;
    if (Cfg.RunMode == kRunInteractive) ShowInUseNotice();
    // Nothing is logged and INUSE.FLG stays: the other node's session owns it.
    platform::EndProgram(0);
}

void DetectAnsi() {
    PutString(LangString(kStrCheckingAnsi));
    Out.LocalAnsi = false;
    PutString("\x1b[6n");
    Out.LocalAnsi = true;
    Delay(1000);
    // The reply is at most a ShortString: a caller who keeps sending cannot hold start-up.
    // A key that makes nothing (PgUp typed meanwhile) must not hold start-up for the next one.
    std::string reply;
    for (std::uint8_t key = 0; reply.size() < 255 && (key = GetKeyIfWaiting()) != 0;)
        reply.push_back(static_cast<char>(key));
    if (!reply.empty() && reply.front() == '\x1b' && (reply.back() == 'R' || reply.back() == 'r'))
        Caller.GraphicsMode = kGraphicsAnsi;
}

void ShowNoAnsiScreen() {
    Screen().ClearScreen();
    std::string screen = Door.DataPath + kNoAnsiScreenFile;
    if (FileExists(screen)) {
        ShowTextFile(screen);
    } else {
        static constexpr std::array<const char*, 14> kLines = {
            "",
            "",
            "                              ZAV Voting Door v" ZV_VERSION,
            "                        Polls, Results And Comments For Your BBS",
            "",
            "",
            "                    YEGADS!!!  Is it possible?!?!  You don't",
            "                     have ANSI!  Well this door absolutely",
            "                     *REQUIRES* that your terminal program",
            "                     supports the ANSI emulation.  You'll",
            "                         just have to find some better",
            "                               terminal software.",
            "",
            "",
        };
        for (const char* line : kLines)
            PutLine(line);
        CursorRight(36);
    }
    ShowPaused();
}

void LogEntry() {
    std::string suffix =
        Caller.LocalMode ? "  [Local]" : "  [" + std::to_string(Caller.BaudRate) + " baud]";
    if (Cfg.RunMode != kRunInteractive) suffix += "  [AutoVote]";
    WriteLog(Caller.UserName + " entered ZAV-Vote." + suffix);
    if (std::string note = IgnoredDropFilesNote(); !note.empty()) WriteLog(note);
}

void StartSession() {
    // Files are always opened shared on this platform: nothing to switch.
    DoorInit();
    Out.LocalAnsi = true;
    SetBoothParam("");
    CheckInUse();
    // A change a killed session left half done is finished (or dropped) before anything
    // reads the files.
    RecoverDatabase();
    CountLanguageFiles();
    LoadLanguage(Cfg.DefaultLanguage, false);
    LogEntry();
    if (Caller.GraphicsMode < kGraphicsAnsi) {
        if (Caller.LocalMode)
            Caller.GraphicsMode = kGraphicsAnsi;
        else
            DetectAnsi();
    }
    if (Caller.GraphicsMode < kGraphicsAnsi) {
        if (Cfg.RunMode == kRunInteractive) ShowNoAnsiScreen();
        WriteLog(LangString(kStrLogNoAnsi));
        DoorExit();
    }
    Session.MenuItem = kMenuVote;
    SetLockOutNotice(&LockOutNotice);
    // A caller whose language file is gone chooses again instead of being shut out.
    ForgetUnusableLanguage();
    UserStartup();
    if (CallerIsSysop()) WriteLog(LangString(kStrLogSysopAccess));
    SeedRandomFromClock();
}

void RunNoticeOnly() {
    ClearScreen();
    int unvoted = CountUnvotedBooths();
    if (unvoted > 0) {
        ShowCentred(3, LangString(unvoted == 1 ? kStrOneNewBooth : kStrSomeNewBooths) + " " +
                           BracketPair());
        PutString("\x1b[2D");
        WaitKey();
    }
    DoorExit();
}

void RunAutoVote() {
    DrawTopBorder();
    Out.BottomBorderDrawn = false;
    DrawBottomBorder();
    if (Cfg.RunMode == kRunAutoVoteAsk) {
        int n = CountUnvotedBooths();
        ShowCentred(4, LangString(n == 1 ? kStrOneNewBooth : kStrSomeNewBooths) + "  " +
                           LangString(n == 1 ? kStrAskVoteInIt : kStrAskVoteInThem) + "  " +
                           WideBracketPair());
        PutString("\x1b[4D");
        if (AskYesNo(true) != 0) DoorExit();
    }
    if (VoteOnNewBooths() == NewBoothsEnd::CreateBooth) {
        ShowLogo();
        CreateBooth();
    }
    ClearScreen();
    DoorExit();
}

void ComputeMenuWidth() {
    std::size_t width = 0;
    for (int n = kStrMenuVote; n <= kStrMenuQuit; ++n) {
        int shown = (n == kStrMenuSetup && ItemSixIsAbout()) ? kStrMenuAbout : n;
        width = std::max(width, LangString(shown).size());
    }
    Session.MenuWidth = static_cast<std::uint8_t>(std::min<std::size_t>(width + 2, 255));
}

void PrepareInteractive() {
    DrawTopBorder();
    Out.BottomBorderDrawn = false;
    ShowLogo();

    UserRecord& user = Votes.CurrentUser;
    if (Votes.SingleLanguage) {
        user.Language = std::string_view(Cfg.DefaultLanguage).substr(0, 8);
    } else if (user.Language.empty()) {
        SelectLanguage(true);
    }

    if (!user.Alias.empty() || !Cfg.AliasesEnabled) {
        DrawMainMenu();
        ShowCentred(22, LangString(kStrMainMenuHint));
        if (Cfg.AliasesEnabled && user.Alias.View() != user.RealName.View())
            WriteLog("Alias = " + user.Alias.Str());
    } else {
        ChooseAlias();
        ClearLowerArea();
        DrawMainMenu();
        SetTextParam(user.Alias.View());
        ShowCentred(22, LangString(kStrMainMenuHint));
        WriteLog(LangString(kStrLogAliasChosen));
    }

    if (!Out.BottomBorderDrawn) DrawBottomBorder();
    ComputeMenuWidth();
}

void DispatchMenuItem() {
    switch (Session.MenuItem) {
    case kMenuVote:
        VoteOnChosenBooth();
        ShowLogo();
        DrawMainMenu();
        break;
    case kMenuVoteNew:
        if (VoteOnNewBooths() == NewBoothsEnd::MainScreen) {
            ShowLogo();
            DrawMainMenu();
        }
        break;
    case kMenuResults:
        BrowseResults();
        ShowLogo();
        DrawMainMenu();
        break;
    case kMenuCreate:
        CreateBooth();
        ClearLowerArea();
        DrawMainMenu();
        break;
    case kMenuSysop:
        if (!CallerIsSysop()) {
            DeleteBoothScreen();
            DrawMainMenu();
        } else {
            SysopMenu();
        }
        break;
    case kMenuSetup:
        if (!ItemSixIsAbout()) {
            SetupMenu();
        } else {
            AboutBox();
            ShowLogo();
            DrawMainMenu();
        }
        break;
    case kMenuReturn:
        ReturnToBbs();
        break;
    default:
        break;
    }
}

void RunInteractive() {
    PrepareInteractive();
    while (true) {
        MainMenu();
        DispatchMenuItem();
    }
}

void ProgramMain(int argc, char** argv) {
    StoreProgramArguments(argc, argv);
    // Before anything else: asking for help opens no terminal and touches no file.
    if (std::string info = InfoRequested(Cfg.Arguments); !info.empty()) {
        std::fwrite(info.data(), 1, info.size(), stdout);
        platform::EndProgram(0);
    }
    RegisterMainScreen();
    SetNewBoothsLine(&NewBoothsLine);
    InitialiseModules();
    StartSession();
    switch (Cfg.RunMode) {
    case kRunInteractive:
        RunInteractive();
    case kRunNoticeOnly:
        RunNoticeOnly();
    default:
        RunAutoVote();
    }
}

} // namespace zv
