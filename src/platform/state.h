// Session state resets. Each subsystem keeps its state in one plain struct and registers the
// function that puts it back to its start-up values; tests reset everything through one call.
#pragma once

namespace zv::platform {

using StateReset = void (*)();
// Returns true so that it can initialise a namespace-scope constant in the registering file.
bool RegisterStateReset(StateReset reset);
void ResetAllRegisteredState();

} // namespace zv::platform
