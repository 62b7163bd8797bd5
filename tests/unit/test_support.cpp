/*
 * Each DoorTest gets a fresh mkdtemp directory, made the working directory, with all session state
 * reset and a fixed clock set, and TearDown undoes these steps in reverse. ResetAllState routes
 * every program exit into a thrown ProgramEnded, which ExitCodeOf in the header catches. RunForked
 * runs work in a child process and hands back the raw wait status.
 */
#include "test_support.h"

#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/state.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace zv::test {

void ResetAllState() {
    platform::ResetAllRegisteredState();
    platform::ResetExitHooks();
    platform::SetExitInterceptor([](int code) { throw ProgramEnded{code}; });
}

void DoorTest::SetUp() {
    // mkdtemp fills in the X's in place, so the template must be a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvtest.XXXXXX").string();
    const char* d = mkdtemp(tmpl.data());
    ASSERT_NE(d, nullptr) << tmpl;
    dir_ = std::string(d) + "/";
    oldCwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir_);
    ResetAllState();
    platform::SetClock({2026, 12, 12, 14, 30, 0, 0, 6});
}

void DoorTest::TearDown() {
    platform::UseSystemClock();
    std::filesystem::current_path(oldCwd_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void DoorTest::StartFreshDoor() {
    // TearDown restores the old working directory first, so SetUp records that directory and not
    // the removed one.
    TearDown();
    SetUp();
}

void DoorTest::WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream f(dir_ + name, std::ios::binary);
    f << bytes;
}

std::string DoorTest::ReadFile(const std::string& name) const {
    std::ifstream f(dir_ + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool DoorTest::Exists(const std::string& name) const {
    return std::filesystem::exists(dir_ + name);
}

int RunForked(const std::function<void()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // _exit skips the atexit handlers and stdio flushing the child shares with the test
        // process.
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

} // namespace zv::test
