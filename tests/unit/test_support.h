// Shared ground for the unit tests: one reset of all session state, a temporary door
// directory (under TMPDIR, else /tmp; removed when the test ends), the test clock, and the exit
// interceptor that turns the end of the program into a ProgramEnded exception the test can catch.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zv::test {

struct ProgramEnded {
    int Code;
};

// Puts every subsystem's session state back to its start-up values.
void ResetAllState();

class DoorTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Ends the test's door (the fixture's whole TearDown, which removes its directory) and
    // starts a new one in a new directory (its whole SetUp): one case of a table on fresh ground.
    void StartFreshDoor();
    // The temporary door directory, ending in "/".
    std::string Dir() const { return dir_; }
    std::string PathOf(const std::string& name) const { return dir_ + name; }
    void WriteFile(const std::string& name, const std::string& bytes) const;
    std::string ReadFile(const std::string& name) const;
    bool Exists(const std::string& name) const;

  private:
    std::string dir_;
    std::string oldCwd_;
};

// Runs work in a forked copy of the test process (another node, or a session to be killed) to
// its end, and returns its wait status; a copy that returns from work exits with 0.
int RunForked(const std::function<void()>& work);

// Runs f and returns the exit code it ended the program with, or -1 if it returned.
template <class F> int ExitCodeOf(F&& f) {
    try {
        f();
    } catch (const ProgramEnded& e) {
        return e.Code;
    }
    return -1;
}

} // namespace zv::test
