#pragma once
// What a lock file says about the process that holds a map open, and the
// clock time people read.
#include <cstdint>
#include <ctime>
#include <string>

namespace cme {

// This process's number.
std::int64_t CurrentProcessId();

// This machine's name; "" when it cannot be told.
std::string HostName();

enum class ProcessPresence { Running, Gone, Unknown };

// Whether process `pid` of this machine still runs.
ProcessPresence ProcessOnThisHost(std::int64_t pid);

// Seconds since 1970-01-01 UTC, from the system's wall clock.
std::int64_t WallClockSeconds();

// A wall clock time (seconds since 1970-01-01 UTC) as local time: "HH:MM"
// when it lies on the same local day as `now`, else "YYYY-MM-DD HH:MM".
std::string LocalTimeText(std::int64_t seconds, std::int64_t now);

// The local calendar time of a wall clock time; false when the system
// cannot tell it. Each system's own call; LocalTimeText uses it.
bool LocalCalendarTime(std::int64_t seconds, std::tm& local);

}  // namespace cme
