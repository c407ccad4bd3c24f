/*
 * Tells absolute paths by their leading slash and normalises relative ones against the working
 * folder; a failing getcwd gives an empty string.
 */
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/paths.h"

namespace cme {

bool IsFolderSeparator(char c) { return c == '/'; }

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string AbsolutePath(const std::string& path) {
  if (IsAbsolutePath(path)) return NormalisePath(std::string(), path);
  char folder[PATH_MAX];
  if (::getcwd(folder, sizeof folder) == nullptr) return std::string();
  return NormalisePath(folder, path);
}

}  // namespace cme
