// User start-up: brings the vote database into memory, enforces the lock-out list, loads the
// word-filter list, removes booths past their expiry and makes sure one booth exists.
#pragma once

#include "config/file_names.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

inline constexpr int kMaxFilterWords = 20;
inline constexpr std::size_t kFilterWordLength = 30;

struct FilterState {
    // Positions 1..FilterCount, upper case, at most 30 characters each; index 0 is unused.
    std::array<std::string, kMaxFilterWords + 1> FilterWords{};
    std::uint8_t FilterCount = 0;
};

extern FilterState Filters;
void ResetFilterState();

// The lock-out screen lives above this layer; the session installs it here. Without one a
// locked-out caller's session ends without a screen.
using LockOutNoticeFn = void (*)();
void SetLockOutNotice(LockOutNoticeFn notice);

// The whole start-up sequence. Returns only when the session may go on; otherwise it ends
// the session through DoorExit.
void UserStartup();

// Whether name can never be locked out: the sysop's own name (Door.SysopFullName), and the
// empty name (which matches nobody). The sysop menu refuses to list these names too.
bool IsExemptFromLockOut(std::string_view name);
// Whether "VADEVOZ.LOK" (created empty when missing) locks out userName.
bool IsLockedOut(std::string_view userName);
// Appends name as one line to "VADEVOZ.LOK" (created when missing).
void AppendToLockOutList(std::string_view name);
// Reads "VADEVOZ.FLT" (created empty when missing) into Filters.
void LoadFilterList();
// Deletes every booth created BoothExpiryDays or more days ago (logging each one).
void ExpireBooths();
// Creates, saves and logs the "BBS Activities" booth at position 1 (BoothCount must be 0).
void CreateDefaultBooth();

} // namespace zv
