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
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

ProcessPresence ProcessOnThisHost(std::int64_t pid) {
  if (pid <= 0 || pid > INT_MAX) return ProcessPresence::Gone;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return ProcessPresence::Running;
  // EPERM: it runs, under another user.
  if (errno == EPERM) return ProcessPresence::Running;
  return errno == ESRCH ? ProcessPresence::Gone : ProcessPresence::Unknown;
}

std::int64_t WallClockSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string LocalTimeText(std::int64_t seconds, std::int64_t now) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  const std::time_t today = static_cast<std::time_t>(now);
  std::tm a {};
  std::tm b {};
  if (::localtime_r(&when, &a) == nullptr || ::localtime_r(&today, &b) == nullptr) return "?";
  char text[64];
  if (a.tm_year == b.tm_year && a.tm_yday == b.tm_yday) {
    std::snprintf(text, sizeof text, "%02d:%02d", a.tm_hour, a.tm_min);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", a.tm_year + 1900, a.tm_mon + 1,
                  a.tm_mday, a.tm_hour, a.tm_min);
  }
  return text;
}

}  // namespace cme
