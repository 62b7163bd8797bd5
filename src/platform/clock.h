// The system clock, and a settable one for tests: when a test sets the clock, time stands
// still until the test advances it, and sleeps advance it instead of sleeping.
#pragma once

#include <cstdint>

namespace zv::platform {

struct DateTime {
    int Year, Month, Day;     // 1-based month and day
    int Hour, Minute, Second; // local time
    int Hundredths;
    int DayOfWeek; // 0 = Sunday
};

// Seconds since local midnight, with fractions (the BIOS tick count's place).
double SecondsSinceMidnight();
DateTime Now();
// Monotonic milliseconds, for short waits and measurements.
std::int64_t MonotonicMs();
// Sleeps for ms milliseconds (or advances the set clock by that much).
void SleepMs(int ms);

// Test clock.
void SetClock(const DateTime& t);
void AdvanceClock(double seconds);
void UseSystemClock();
bool ClockIsSet();

} // namespace zv::platform
