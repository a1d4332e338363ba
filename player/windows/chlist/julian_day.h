// Day numbers of the programme list: the Julian day number of a calendar
// date, Julian calendar up to 1582-10-04 and Gregorian from 1582-10-15 (the
// two are adjacent days), and back.
#pragma once
#include <cstdint>

#include "plat/clock.h"

namespace tunora::windows {

struct CalendarDate {
  int32_t year = 0, month = 0, day = 0;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

int64_t JulianDay(int32_t year, int32_t month, int32_t day);
CalendarDate DateOfJulianDay(int64_t julianDay);

// The local time of the current clock plus a time offset in file-time units
// (100 ns), as the clock shows it.
plat::SystemTime LocalNow(int64_t offset);
// Milliseconds from a local time to the next midnight (at least 1).
uint32_t MillisecondsToMidnight(const plat::SystemTime& local);

}  // namespace tunora::windows
