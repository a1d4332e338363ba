/*
 * Converts between calendar dates and day numbers both ways, and gives the local clock time and
 * the milliseconds left until local midnight. JulianDay adds a Gregorian correction only from
 * 1582-10-15 on, and DateOfJulianDay applies the reverse correction only from day 2299161. That
 * day is the number JulianDay gives for 1582-10-15: a = 15, b = -10, 2300344 + 336 + 15 - 10 -
 * 1524 = 2299161.
 */
#include "windows/chlist/julian_day.h"

#include <algorithm>
#include <cmath>

namespace tunora::windows {

int64_t JulianDay(int32_t year, int32_t month, int32_t day) {
  // January and February count as months 13 and 14 of the previous year. For example, 2000-01-01
  // becomes y = 1999, m = 13, so the leap day falls at the end of the counted year.
  int64_t y = year, m = month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  // The test uses the date as given, not the shifted y and m, so the cut falls between 1582-10-04
  // and 1582-10-15.
  const bool gregorian = year > 1582 || (year == 1582 && (month > 10 || (month == 10 && day >= 15)));
  int64_t b = 0;
  if (gregorian) {
    const int64_t a = static_cast<int64_t>(std::floor(static_cast<double>(y) / 100.0));
    b = 2 - a + static_cast<int64_t>(std::floor(static_cast<double>(a) / 4.0));
  }
  // For 2000-01-01: a = 19, b = -13, floor(365.25 × 6715) = 2452653, floor(30.6001 × 14) = 428,
  // and 2452653 + 428 + 1 - 13 - 1524 = 2451545.
  return static_cast<int64_t>(std::floor(365.25 * static_cast<double>(y + 4716))) +
         static_cast<int64_t>(std::floor(30.6001 * static_cast<double>(m + 1))) + day + b - 1524;
}

CalendarDate DateOfJulianDay(int64_t jd) {
  int64_t a = jd;
  if (jd >= 2299161) {
    const int64_t alpha = static_cast<int64_t>(std::floor((static_cast<double>(jd) - 1867216.25) / 36524.25));
    a = jd + 1 + alpha - static_cast<int64_t>(std::floor(static_cast<double>(alpha) / 4.0));
  }
  const int64_t b = a + 1524;
  const int64_t c = static_cast<int64_t>(std::floor((static_cast<double>(b) - 122.1) / 365.25));
  const int64_t d = static_cast<int64_t>(std::floor(365.25 * static_cast<double>(c)));
  const int64_t e = static_cast<int64_t>(std::floor(static_cast<double>(b - d) / 30.6001));
  CalendarDate out;
  out.day = static_cast<int32_t>(b - d - static_cast<int64_t>(std::floor(30.6001 * static_cast<double>(e))));
  out.month = static_cast<int32_t>(e < 14 ? e - 1 : e - 13);
  out.year = static_cast<int32_t>(out.month > 2 ? c - 4716 : c - 4715);
  return out;
}

plat::SystemTime LocalNow(int64_t offset) {
  // The shifted time is clamped to 0, so a large negative offset never reaches the conversion as a
  // negative file time.
  const int64_t t = std::max<int64_t>(static_cast<int64_t>(plat::utcToLocal(plat::utcNow())) + offset, 0);
  return plat::fileTimeToSystemTime(static_cast<plat::FileTime>(t));
}

uint32_t MillisecondsToMidnight(const plat::SystemTime& t) {
  // For 23:59:59.500: (86400 - 82800 - 3540 - 59) × 1000 - 500 = 500. At exactly 00:00:00.000 the
  // result is 86400000.
  const int64_t ms = (86400 - t.hour * 3600 - t.minute * 60 - t.second) * 1000LL - t.milliseconds;
  // The result is at least 1, even when the time fields would make ms zero or negative.
  return static_cast<uint32_t>(std::max<int64_t>(ms, 1));
}

}  // namespace tunora::windows
