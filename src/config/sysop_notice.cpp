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
    std::string whole = (!path.empty() && path.front() == '/')
                            ? std::string(path)
                            : platform::CurrentDirectory() + std::string(path);
    // "./" and doubled slashes go; ".." stays, since a link may stand before it.
    std::string out;
    std::size_t at = 0;
    while (at < whole.size()) {
        std::size_t end = whole.find('/', at);
        if (end == std::string::npos) end = whole.size();
        std::string_view part(whole.data() + at, end - at);
        if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        at = end + 1;
    }
    if (out.empty() || whole.back() == '/') out += '/';
    return out;
}

} // namespace zv
