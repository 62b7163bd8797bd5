/*
 * Reads the time from the system, or from a test clock held in gSetSeconds once SetClock is
 * called. While the test clock is set, Now, SecondsSinceMidnight and MonotonicMs all derive from
 * that one value. It moves only through AdvanceClock or SleepMs, and UseSystemClock switches back
 * to the system clock. SetClock stores the local calendar fields through timegm, and Now reads
 * them back with gmtime_r, so no time-zone shift is applied either way.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace zv::platform {
namespace {

bool gClockSet = false;
double gSetSeconds = 0; // seconds since the epoch of the set clock, local calendar

DateTime FromTm(const std::tm& t, int hundredths) {
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,  t.tm_hour,
            t.tm_min,         t.tm_sec,     hundredths, t.tm_wday};
}

double SetClockNow() {
    return gSetSeconds;
}

} // namespace

DateTime Now() {
    if (gClockSet) {
        auto whole = static_cast<std::time_t>(gSetSeconds);
        std::tm t{};
        gmtime_r(&whole, &t); // the set clock counts local time directly
        // The fraction after the whole seconds becomes hundredths; for example, 0.347 s gives 34.
        return FromTm(t, static_cast<int>((gSetSeconds - static_cast<double>(whole)) * 100));
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm t{};
    localtime_r(&ts.tv_sec, &t);
    // Nanoseconds divided by 10,000,000 give hundredths.
    return FromTm(t, static_cast<int>(ts.tv_nsec / 10000000));
}

double SecondsSinceMidnight() {
    if (gClockSet) {
        // Integer division drops the part within the day; for example, 90061.5 keeps 86400 and
        // returns 3661.5.
        double day = static_cast<double>(static_cast<long long>(SetClockNow()) / 86400 * 86400);
        return SetClockNow() - day;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm t{};
    localtime_r(&ts.tv_sec, &t);
    return t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec + ts.tv_nsec / 1e9;
}

std::int64_t MonotonicMs() {
    // The set clock gives milliseconds since the epoch, so intervals measured across AdvanceClock
    // or SleepMs follow it.
    if (gClockSet) return static_cast<std::int64_t>(gSetSeconds * 1000.0);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int ms) {
    if (ms <= 0) return;
    if (gClockSet) {
        gSetSeconds += ms / 1000.0;
        return;
    }
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    // nanosleep writes the time left back into ts, so an interrupted sleep resumes for the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void SetClock(const DateTime& t) {
    std::tm tm{};
    tm.tm_year = t.Year - 1900;
    tm.tm_mon = t.Month - 1;
    tm.tm_mday = t.Day;
    tm.tm_hour = t.Hour;
    tm.tm_min = t.Minute;
    tm.tm_sec = t.Second;
    // DayOfWeek is not read here; Now recomputes it from the date.
    gSetSeconds = static_cast<double>(timegm(&tm)) + t.Hundredths / 100.0;
    gClockSet = true;
}

void AdvanceClock(double seconds) {
    gSetSeconds += seconds;
}
void UseSystemClock() {
    gClockSet = false;
}
bool ClockIsSet() {
    return gClockSet;
}

} // namespace zv::platform
