/*
 * Finds the program's own folder and the per-user folders, and chooses the prefix under which a
 * data folder is reached. The path as given is tried before the one beside the executable.
 * Failures come back as empty strings, so a caller of RunFilesPrefix cannot tell a folder found as
 * given from one found nowhere.
 */
#include "platform/run_files.h"

#include <vector>

#include "platform/win32/win32_text.h"

namespace cme {
namespace {

bool IsFolder(const std::string& path) {
  std::wstring wide;
  if (!win32::ToWide(path, wide) || wide.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // The failure value has every bit set, so the directory test alone would accept a missing path.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

char FolderSeparator() { return '\\'; }

std::string ExecutableFolder() {
  // The buffer grows until the whole name fits (names may pass MAX_PATH).
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::string();
    // A name that was cut off returns the full buffer size, so only a smaller count means a whole
    // name.
    if (n < path.size()) {
      const std::wstring exe(path.data(), n);
      const auto separator = exe.find_last_of(L"\\/");
      if (separator == std::wstring::npos) return std::string();
      // A drive's root keeps its separator ("C:\").
      const bool root = separator == 2 && exe[1] == L':';
      // "C:\bin\app.exe" gives "C:\bin", while "C:\app.exe" gives "C:\".
      return win32::ToUtf8(exe.substr(0, root ? separator + 1 : separator));
    }
    if (path.size() >= 32768) return std::string();  // longer than any Windows path
    path.resize(path.size() * 2);
  }
}

std::string InstalledDataFolder() { return ExecutableFolder(); }

std::string RunFilesPrefix(const std::string& folder) {
  if (IsFolder(folder)) return std::string();
  const std::string data = InstalledDataFolder();
  if (data.empty()) return std::string();
  const std::string prefix = data.back() == '\\' ? data : data + '\\';
  if (IsFolder(prefix + folder)) return prefix;
  return std::string();
}

namespace {

// `cubemap-editor` in the folder an environment variable names; empty when
// it is not set.
std::string UserFolder(const wchar_t* variable) {
  wchar_t value[32768];
  const DWORD n = ::GetEnvironmentVariableW(variable, value, 32768);
  // For a value too long for the buffer the call returns the size it needs, not a length written.
  if (n == 0 || n >= 32768) return std::string();
  std::string folder = win32::ToUtf8(std::wstring_view(value, n));
  if (folder.empty()) return std::string();
  if (folder.back() == '\\' || folder.back() == '/') folder.pop_back();
  return folder + "\\cubemap-editor";
}

}  // namespace

std::string UserRecoveryFolder() {
  const std::string folder = UserFolder(L"LOCALAPPDATA");
  // Without this check an unset variable would give "\recovery", at the root of the current drive.
  return folder.empty() ? folder : folder + "\\recovery";
}

std::string UserConfigFolder() { return UserFolder(L"APPDATA"); }

std::string UserCacheFolder() {
  const std::string folder = UserFolder(L"LOCALAPPDATA");
  return folder.empty() ? folder : folder + "\\cache";
}

}  // namespace cme
