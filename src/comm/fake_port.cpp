/*
 * Keeps at most one FakePort for the program: installing makes a fresh one and destroys any before
 * it, removing destroys it, and ActiveFakePort returns it or null.
 */
#include "comm/fake_port.h"

#include <memory>

namespace zv {
namespace {
std::unique_ptr<FakePort> gFake;
} // namespace

// The returned reference dangles once RemoveFakePort or another InstallFakePort runs.
FakePort& InstallFakePort() {
    gFake = std::make_unique<FakePort>();
    return *gFake;
}

void RemoveFakePort() {
    gFake.reset();
}

FakePort* ActiveFakePort() {
    return gFake.get();
}

} // namespace zv
