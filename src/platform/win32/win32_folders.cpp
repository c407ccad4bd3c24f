/*
 * Turns UTF-8 paths into wide strings for Win32 calls that list a folder's files, read a file's
 * size and time, probe whether a folder accepts files, build a folder path and create a file that
 * must not exist yet. The functions share no state; each converts its path first and gives up if
 * that fails. Times leave here as nanoseconds since 1970, and an empty folder name stands for the
 * current folder in the listing and the probe.
 */
#include <vector>

#include "platform/folders.h"
#include "platform/win32/win32_text.h"

namespace cme {
namespace {

// FILETIME counts 100 ns from 1601-01-01; the program counts ns from 1970.
std::int64_t Nanoseconds(const FILETIME& time) {
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  constexpr std::uint64_t FROM_1601_TO_1970 = 116444736000000000ull;
  // The subtraction is signed, so times before 1970 come out negative. A tick count of
  // 116444736010000000 leaves 10000000 ticks, times 100 is 1000000000 ns: one second after the
  // start of 1970.
  return (static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(FROM_1601_TO_1970)) * 100;
}

std::string FolderName(const std::string& folder) { return folder.empty() ? "." : folder; }

std::string Joined(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  // No backslash goes after a colon: "C:" with "*" gives "C:*", the current folder of that drive,
  // while "C:\*" would list its root.
  return (last == '\\' || last == '/' || last == ':') ? folder + name : folder + "\\" + name;
}

}  // namespace

bool ListFolderFiles(const std::string& folder, std::vector<FolderFile>& files) {
  files.clear();
  std::wstring pattern;
  if (!win32::ToWide(Joined(FolderName(folder), "*"), pattern)) return false;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  // No match at all counts as an empty folder and succeeds; other errors, such as a missing path,
  // fail.
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    // In a do-while loop, continue still runs the condition, so the search moves on. This also
    // drops the "." and ".." entries.
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) continue;
    const std::uint64_t size =
        (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    files.push_back(FolderFile{win32::ToUtf8(found.cFileName), size,
                               Nanoseconds(found.ftLastWriteTime)});
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return true;
}

bool FileModifiedTime(const std::string& name, std::int64_t& modified) {
  std::wstring wide;
  if (!win32::ToWide(name, wide)) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return false;
  modified = Nanoseconds(data.ftLastWriteTime);
  return true;
}

bool RegularFileSizeAndTime(const std::string& name, std::uint64_t& size, std::int64_t& modified) {
  std::wstring wide;
  if (!win32::ToWide(name, wide)) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return false;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  modified = Nanoseconds(data.ftLastWriteTime);
  return true;
}

bool FolderTakesNewFiles(const std::string& folder) {
  // Windows tells a folder's rights only by trying: a file that removes
  // itself when closed.
  std::wstring wide;
  if (!win32::ToWide(Joined(FolderName(folder), ".cme-probe-"), wide)) return false;
  // Process id and tick count keep probes apart, since CREATE_NEW refuses a name already in use.
  wide += std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64());
  const HANDLE probe = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN |
                                         FILE_FLAG_DELETE_ON_CLOSE,
                                     nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(probe);
  return true;
}

bool MakeFolderPath(const std::string& folder, std::string& error) {
  // Creates each prefix in turn, parents first: "C:\a\b" gives "C:" (skipped), "C:\a" and
  // "C:\a\b". Starting at 1 keeps a leading separator from producing an empty part.
  for (std::size_t end = 1; end <= folder.size(); ++end) {
    if (end < folder.size() && folder[end] != '\\' && folder[end] != '/') continue;
    const std::string part = folder.substr(0, end);
    if (part.size() <= 3 && part.find(':') != std::string::npos) continue;  // "C:" or "C:\"
    std::wstring wide;
    if (!win32::ToWide(part, wide)) {
      error = "not a valid name";
      return false;
    }
    // An existing parent may answer with access denied instead of already exists, so neither stops
    // the walk; the attribute check after the loop decides.
    if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS &&
        ::GetLastError() != ERROR_ACCESS_DENIED) {
      error = win32::ErrorText(::GetLastError());
      return false;
    }
  }
  std::wstring wide;
  const DWORD attributes = win32::ToWide(folder, wide) ? ::GetFileAttributesW(wide.c_str())
                                                       : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = "not a folder";
    return false;
  }
  return true;
}

ExclusiveCreate CreateFileExclusively(const std::string& name, const std::string& text,
                                      std::string& error) {
  std::wstring wide;
  if (!win32::ToWide(name, wide)) {
    error = "not a valid name";
    return ExclusiveCreate::Failed;
  }
  // CREATE_NEW tests and creates in one step, so of two programs racing for the name only one gets
  // Created.
  const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return ExclusiveCreate::Exists;
    error = win32::ErrorText(code);
    return ExclusiveCreate::Failed;
  }
  DWORD written = 0;
  const bool ok = text.empty() || (::WriteFile(file, text.data(), static_cast<DWORD>(text.size()),
                                               &written, nullptr) &&
                                   written == text.size());
  // Read before CloseHandle and DeleteFileW, which may overwrite the last error.
  const DWORD code = ::GetLastError();
  ::CloseHandle(file);
  // A partly written file is removed, or the next attempt would report Exists.
  if (!ok) {
    ::DeleteFileW(wide.c_str());
    error = win32::ErrorText(code);
    return ExclusiveCreate::Failed;
  }
  return ExclusiveCreate::Created;
}

}  // namespace cme
