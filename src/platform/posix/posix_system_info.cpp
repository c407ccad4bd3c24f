/*
 * Wraps the system's calls for process ids, the host name and the clock.
 */
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

#include "platform/system_info.h"

namespace cme {

std::int64_t CurrentProcessId() { return static_cast<std::int64_t>(::getpid()); }

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // The last byte is kept out of the call and stays zero, so a cut-off name still ends.
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

ProcessPresence ProcessOnThisHost(std::int64_t pid) {
  // kill takes 0 and negative ids as process groups, and a larger id would change in the cast.
  if (pid <= 0 || pid > INT_MAX) return ProcessPresence::Gone;
  // Signal 0 only checks the process; nothing is delivered.
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return ProcessPresence::Running;
  // EPERM: it runs, under another user.
  if (errno == EPERM) return ProcessPresence::Running;
  return errno == ESRCH ? ProcessPresence::Gone : ProcessPresence::Unknown;
}

std::int64_t WallClockSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool LocalCalendarTime(std::int64_t seconds, std::tm& local) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  return ::localtime_r(&when, &local) != nullptr;
}

}  // namespace cme
