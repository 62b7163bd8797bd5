// The wall-clock time for outputs that say when they were made (the results web page).
#pragma once

#include <string>

namespace zv::platform {

struct Timestamp {
    std::string Iso;   // 2026-12-13T12:15:00+01:00
    std::string Shown; // 2026-12-13 12:15 +01:00
};

// Now, in local time with its offset from UTC. SOURCE_DATE_EPOCH (seconds since 1970), when
// set, fixes the time, in UTC, so that two runs give the same bytes.
Timestamp CurrentTimestamp();

} // namespace zv::platform
