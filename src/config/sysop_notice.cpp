#include "config/sysop_notice.h"

#include "localscreen/console.h"

namespace zv {

void PresentToSysop(bool callerOnStdio) {
    if (ConsoleIsHeadless()) ConsoleOpenForSession(callerOnStdio);
    ConsolePresent();
}

} // namespace zv
