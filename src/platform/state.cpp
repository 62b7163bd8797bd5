/*
 * Keeps every registered reset function in one function-local list and calls them in the order
 * they were registered.
 */
#include "platform/state.h"

#include <vector>

namespace zv::platform {
namespace {

std::vector<StateReset>& Resets() {
    static std::vector<StateReset> resets;
    return resets;
}

} // namespace

bool RegisterStateReset(StateReset reset) {
    Resets().push_back(reset);
    return true;
}

void ResetAllRegisteredState() {
    for (StateReset r : Resets())
        r();
}

} // namespace zv::platform
