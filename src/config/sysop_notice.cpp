#include "config/sysop_notice.h"

#include "config/drop_files.h"
#include "config/settings.h"
#include "localscreen/console.h"
#include "platform/exit.h"
#include "platform/fdlink.h"
#include "platform/files.h"
#include "platform/state.h"

namespace zv {

void PresentToSysop(bool callerOnStdio) {
    if (ConsoleIsHeadless()) ConsoleOpenForSession(callerOnStdio);
    ConsolePresent();
}

namespace {
SysopLineLogger gLogger = nullptr;
bool gLogged = false;
void ResetLogged() {
    gLogged = false;
}
const bool kRegistered = platform::RegisterStateReset(&ResetLogged);
} // namespace

void SetSysopLineLogger(SysopLineLogger logger) {
    gLogger = logger;
    gLogged = false;
}

bool StandardErrorIsCallersLink() {
    // A caller on the standard streams types into standard input: without a link there (a
    // file, /dev/null) nobody is on them.
    if (Cfg.LocalSwitch || Caller.LocalMode || !platform::FdIsLink(platform::StandardInput()))
        return false;
    const int err = platform::StandardError();
    return platform::FdSameStream(err, platform::StandardInput()) ||
           platform::FdSameStream(err, platform::StandardOutput());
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
    if (!StandardErrorIsCallersLink()) {
        platform::SetEndNotice(std::move(line));
    } else if (gLogger && !gLogged) {
        // The first line stays the only one, as on standard error.
        gLogged = true;
        gLogger(line);
    }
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
