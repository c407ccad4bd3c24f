#pragma once
// Folders and the small files beside maps that the recovery store and the
// map lock keep: listing a folder, a file's time, whether a folder takes new
// files, making a folder path, and creating a file only when it is absent.
// Names are relative to the working directory unless absolute.
#include <cstdint>
#include <string>
#include <vector>

namespace cme {

// A regular file in a folder: its name (no folder), size and modification
// time in nanoseconds since 1970-01-01 UTC.
struct FolderFile {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
};

// The regular files of `folder` ("" is the working folder), in no order;
// false when the folder cannot be read (missing included), with `files`
// empty.
bool ListFolderFiles(const std::string& folder, std::vector<FolderFile>& files);

// The file's modification time as in FolderFile; false when it has none
// (missing, unreadable).
bool FileModifiedTime(const std::string& name, std::int64_t& modified);

// The size and modification time (as in FolderFile) of a regular file;
// false when there is none of that name, or it is no regular file.
bool RegularFileSizeAndTime(const std::string& name, std::uint64_t& size, std::int64_t& modified);

// True when this process may make new files in `folder` ("" is the working
// folder): it exists, is a folder, and neither its permissions nor a
// read-only file system refuse a new entry.
bool FolderTakesNewFiles(const std::string& folder);

// Makes `folder` and every missing folder above it, each readable by this
// user alone. True when the folder exists afterwards.
bool MakeFolderPath(const std::string& folder, std::string& error);

enum class ExclusiveCreate { Created, Exists, Failed };

// Creates the file with exactly `text` only when no file of that name
// exists (an atomic test of the system's, so that of two processes one
// wins); Exists when one does. The new file is readable by everyone.
ExclusiveCreate CreateFileExclusively(const std::string& name, const std::string& text,
                                      std::string& error);

}  // namespace cme
