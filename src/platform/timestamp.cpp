/*
 * Builds both timestamp forms from one broken-down time: local time by default, or UTC from
 * SOURCE_DATE_EPOCH when it holds a whole non-negative decimal number.
 */
#include "platform/timestamp.h"

#include <cstdlib>
#include <ctime>

namespace zv::platform {

Timestamp CurrentTimestamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
    char* end = nullptr;
    const long long epoch = fixed ? std::strtoll(fixed, &end, 10) : 0;
    // Values such as "12x" or "-5" fall back to the clock.
    if (fixed && *fixed && end && *end == '\0' && epoch >= 0) {
        t = static_cast<std::time_t>(epoch);
        gmtime_r(&t, &tm);
    } else {
        localtime_r(&t, &tm);
    }
    char date[32], clock[16], zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
    std::strftime(clock, sizeof clock, "%H:%M", &tm);
    std::strftime(zone, sizeof zone, "%z", &tm); // +0100
    std::string offset = zone;
    // strftime's %z gives +0100, and a colon after the hour makes +01:00; other lengths stay as
    // given.
    if (offset.size() == 5) offset.insert(3, ":");
    char seconds[4];
    std::strftime(seconds, sizeof seconds, "%S", &tm);
    return {std::string(date) + "T" + clock + ":" + seconds + offset,
            std::string(date) + " " + clock + " " + offset};
}

} // namespace zv::platform
