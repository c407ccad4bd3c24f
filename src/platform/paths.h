#pragma once
// Path names as this system spells them: '/' separates folders everywhere,
// and '\\' too on Windows. Used for recovery names, the map tool's outputs
// and the map commands, so that every place splits a path the same way.
#include <string>

namespace cme {

// True for a character that separates folders on this system.
bool IsFolderSeparator(char c);

// True for a path that does not depend on the working folder ("/maps",
// "C:\\maps", "\\\\server\\share").
bool IsAbsolutePath(const std::string& path);

// The folder part of `path` with its last separator ("maps/" of
// "maps/castle.cbm"), or "" when the path names no folder.
std::string FolderOfPath(const std::string& path);

// The last part of `path`, after its folder ("castle.cbm").
std::string FileNameOfPath(const std::string& path);

// `path` made absolute against the working folder, with "." and ".." parts
// and repeated separators removed by their names alone (symbolic links are
// not followed). Empty when the working folder cannot be told.
std::string AbsolutePath(const std::string& path);

// `path` joined to `base` (an absolute folder; unused when `path` is
// absolute) with "." and ".." removed by name; the root ("/", "C:\\",
// "\\\\server\\share\\") is kept. The systems' AbsolutePath use it.
std::string NormalisePath(const std::string& base, const std::string& path);

}  // namespace cme
