#include "config/sysop_notice.h"

#include "config/settings.h"
#include "localscreen/console.h"
#include "platform/exit.h"
#include "platform/files.h"

namespace zv {

void PresentToSysop(bool callerOnStdio) {
    if (ConsoleIsHeadless()) ConsoleOpenForSession(callerOnStdio);
    ConsolePresent();
}

void NoteForSysop(std::string_view text) {
    std::string_view program = Cfg.ProgramPath;
    if (auto slash = program.rfind('/'); slash != std::string_view::npos)
        program.remove_prefix(slash + 1);
    if (program.empty()) program = "zavvote";
    std::string line(program);
    line += ": ";
    line += text;
    // One line on any terminal: a directory name may hold anything.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    platform::SetEndNotice(std::move(line));
}

std::string FullPath(std::string_view path) {
    if (!path.empty() && path.front() == '/') return std::string(path);
    return platform::CurrentDirectory() + std::string(path);
}

} // namespace zv
