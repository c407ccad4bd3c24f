/*
 * Splits and tidies path names as text. Separators and absolute paths are told by
 * IsFolderSeparator and IsAbsolutePath, so the same code serves both systems' spellings.
 */
#include "platform/paths.h"

#include <vector>

namespace cme {

// The index i is one past the character tested, so substr keeps the separator: "maps/castle.cbm"
// stops at i = 5 and gives "maps/".
std::string FolderOfPath(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsFolderSeparator(path[i - 1])) return path.substr(0, i);
  }
  // "C:castle.cbm" names a file in drive C's working folder.
  if (path.size() >= 2 && path[1] == ':' && IsFolderSeparator('\\')) return path.substr(0, 2);
  return std::string();
}

std::string FileNameOfPath(const std::string& path) {
  return path.substr(FolderOfPath(path).size());
}

std::string NormalisePath(const std::string& base, const std::string& path) {
  const std::string whole = IsAbsolutePath(path) ? path : base + "/" + path;
  const char separator = IsFolderSeparator('\\') ? '\\' : '/';
  // The root: "/" on Linux; "C:\" or "\\server\share\" on Windows.
  std::size_t rootEnd = 0;
  if (whole.size() >= 2 && IsFolderSeparator(whole[0]) && IsFolderSeparator(whole[1]) &&
      separator == '\\') {
    std::size_t parts = 0;
    rootEnd = 2;
    while (rootEnd < whole.size() && parts < 2) {
      if (IsFolderSeparator(whole[rootEnd])) ++parts;
      ++rootEnd;
    }
  } else if (whole.size() >= 2 && whole[1] == ':' && separator == '\\') {
    rootEnd = 2;
    if (rootEnd < whole.size() && IsFolderSeparator(whole[rootEnd])) ++rootEnd;
  } else if (!whole.empty() && IsFolderSeparator(whole[0])) {
    rootEnd = 1;
  }
  std::string root = whole.substr(0, rootEnd);
  for (char& c : root) {
    if (IsFolderSeparator(c)) c = separator;
  }
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&] {
    if (part == "..") {
      // At the root there is nothing to pop, so "/../maps" gives "/maps".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (std::size_t i = rootEnd; i < whole.size(); ++i) {
    if (IsFolderSeparator(whole[i])) {
      flush();
    } else {
      part.push_back(whole[i]);
    }
  }
  // The last part may have no separator after it to trigger its flush.
  flush();
  std::string result = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result.push_back(separator);
    result += parts[i];
  }
  return result;
}

}  // namespace cme
