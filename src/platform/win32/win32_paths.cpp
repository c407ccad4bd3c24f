/*
 * Decides whether a path is absolute and makes others so: a path already absolute is only
 * normalised, the rest go through the system first, and a failed step gives an empty string.
 */
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/win32/win32_text.h"

namespace cme {

bool IsFolderSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsolutePath(const std::string& path) {
  if (path.size() >= 2 && IsFolderSeparator(path[0]) && IsFolderSeparator(path[1])) return true;
  // "C:\maps" passes here, "C:maps" does not.
  return path.size() >= 3 && path[1] == ':' && IsFolderSeparator(path[2]);
}

std::string AbsolutePath(const std::string& path) {
  if (IsAbsolutePath(path)) return NormalisePath(std::string(), path);
  // "C:maps" and "\\maps" depend on a drive's working folder: the system
  // knows it.
  std::wstring wide;
  if (!win32::ToWide(path.empty() ? std::string(".") : path, wide)) return std::string();
  // Given no buffer, the call returns the length needed, terminating null included.
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::string();
  std::vector<wchar_t> full(size + 1);
  if (::GetFullPathNameW(wide.c_str(), size + 1, full.data(), nullptr) == 0) return std::string();
  const std::string narrow = win32::ToUtf8(full.data());
  return narrow.empty() ? std::string() : NormalisePath(std::string(), narrow);
}

}  // namespace cme
