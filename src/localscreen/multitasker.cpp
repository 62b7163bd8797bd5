#include "localscreen/multitasker.h"

#include "platform/state.h"

namespace zv {

std::uint8_t MultitaskerType = 0;

namespace {
void ResetMultitasker() {
    MultitaskerType = 0;
}
const bool kRegistered = platform::RegisterStateReset(&ResetMultitasker);
} // namespace

void DetectMultitasker() {
    (void)kRegistered;
    // None of the DOS multiplex services exist here; waiting gives the processor back through
    // a blocking poll instead of a time-slice call.
    MultitaskerType = 0;
}

} // namespace zv
