/*
 * Formats a time by breaking it and a reference time down through LocalCalendarTime, then
 * comparing their calendar days.
 */
#include "platform/system_info.h"

#include <cstdio>

namespace cme {

std::string LocalTimeText(std::int64_t seconds, std::int64_t now) {
  std::tm a{};
  std::tm b{};
  if (!LocalCalendarTime(seconds, a) || !LocalCalendarTime(now, b)) return "?";
  char text[64];
  // Day numbers recur every year, so the year must match too.
  if (a.tm_year == b.tm_year && a.tm_yday == b.tm_yday) {
    std::snprintf(text, sizeof text, "%02d:%02d", a.tm_hour, a.tm_min);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", a.tm_year + 1900, a.tm_mon + 1,
                  a.tm_mday, a.tm_hour, a.tm_min);
  }
  return text;
}

}  // namespace cme
