/*
 * Answers questions about the machine, its processes and the clock through Windows and C library
 * calls.
 */
#include <cstdio>
#include <ctime>

#include "platform/system_info.h"
#include "platform/win32/win32_text.h"

namespace cme {

std::int64_t CurrentProcessId() { return static_cast<std::int64_t>(::GetCurrentProcessId()); }

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &size)) return std::string();
  return win32::ToUtf8(std::wstring_view(name, size));
}

ProcessPresence ProcessOnThisHost(std::int64_t pid) {
  // An id wider than 32 bits would be cut by the cast below and name another process: 4294967300
  // would become 4.
  if (pid <= 0 || pid > 0xFFFFFFFFll) return ProcessPresence::Gone;
  const HANDLE process =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    // This error means that no process has the id; others, such as access denied, leave the answer
    // open.
    return ::GetLastError() == ERROR_INVALID_PARAMETER ? ProcessPresence::Gone
                                                       : ProcessPresence::Unknown;
  }
  DWORD code = 0;
  // An ended process can still be opened while a handle to it remains, so the exit code decides.
  const bool asked = ::GetExitCodeProcess(process, &code);
  ::CloseHandle(process);
  if (!asked) return ProcessPresence::Unknown;
  return code == STILL_ACTIVE ? ProcessPresence::Running : ProcessPresence::Gone;
}

std::int64_t WallClockSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool LocalCalendarTime(std::int64_t seconds, std::tm& local) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  return ::localtime_s(&local, &when) == 0;
}

}  // namespace cme
