#include "door/log.h"

#include "config/file_names.h"
#include "config/settings.h"
#include "door/init_exit.h"
#include "door/run_error.h"
#include "door/text_routines.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"

#include <cstdio>
#include <vector>

namespace zv {

namespace {

constexpr std::size_t kWrapWidth = 61;
constexpr std::string_view kIndent = "                  "; // 18 spaces
constexpr int kOpenAttempts = 1000;

bool IsBreakChar(char c) {
    return c == ' ' || c == '-' || c == '.' || c == '/';
}

// The message cut into lines of at most 61 characters, broken after a space, "-", "." or
// "/" where the line has one.
std::vector<std::string_view> WrapPieces(std::string_view rest) {
    std::vector<std::string_view> pieces;
    while (rest.size() > kWrapWidth) {
        std::size_t len = kWrapWidth;
        for (std::size_t i = kWrapWidth; i > 0; --i) {
            if (IsBreakChar(rest[i - 1])) {
                len = i;
                break;
            }
        }
        pieces.push_back(rest.substr(0, len));
        rest.remove_prefix(len);
    }
    pieces.push_back(rest);
    return pieces;
}

std::string Banner() {
    return "            ***  ZAV-Vote Log File was created on " + LogDate() + ".  ***\r\n\r\n";
}

} // namespace

std::string LogDate() {
    platform::DateTime t = platform::Now();
    char buf[32];
    const std::string_view month = MonthNames[(t.Month >= 1 && t.Month <= 12) ? t.Month : 1];
    std::snprintf(buf, sizeof buf, "%02d-%.*s-%02d", t.Day, static_cast<int>(month.size()),
                  month.data(), t.Year - 1900);
    return buf;
}

std::string LogTime() {
    platform::DateTime t = platform::Now();
    int hour12 = t.Hour % 12 == 0 ? 12 : t.Hour % 12;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d%c", hour12, t.Minute, t.Hour < 12 ? 'a' : 'p');
    return buf;
}

std::string LogFilePath() {
    return platform::ResolvePath(Door.DataPath, Cfg.FileBaseName + kLogExt);
}

bool WriteLog(std::string_view message) {
    if (Cfg.LoggingDisabled || Door.Refused) return false;
    if (message.size() > 255) message = message.substr(0, 255);

    // The whole entry is written in one piece so that another node's entry cannot land in
    // the middle of it.
    std::string entry;
    if (message.empty()) {
        entry = "\r\n";
    } else if (message[0] == '\0') {
        entry.append(" ").append(message.substr(1)).append("\r\n");
    } else {
        auto pieces = WrapPieces(message);
        entry = LogDate() + " " + LogTime() + " " + std::string("∙"_cp);
        entry.append(pieces[0]).append("\r\n");
        for (std::size_t i = 1; i < pieces.size(); ++i)
            entry.append(kIndent).append(pieces[i]).append("\r\n");
    }

    const std::string path = LogFilePath();
    platform::File f;
    bool created = false;
    for (int attempt = 0; attempt < kOpenAttempts && !f.IsOpen(); ++attempt) {
        created = !platform::IsRegularFile(path);
        if (f.Open(path, platform::OpenMode::Append) != 0) {
            // A log that cannot be created loses the entry; one held elsewhere is retried.
            if (created) return false;
        }
    }
    if (!f.IsOpen()) return false;
    if (created) entry = Banner() + entry;
    int err = f.Write(entry.data(), entry.size());
    if (err == 0) err = f.Close();
    // Once the session is ending, a failed write is not worth another report.
    if (err != 0 && !Door.Exiting) RunError(err);
    return err == 0;
}

} // namespace zv
