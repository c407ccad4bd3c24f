/*
 * Looks up folders and files with stat calls, and makes folder paths and files that must not exist
 * yet. Lookups follow symbolic links, so a link to a regular file counts as one. Only the two
 * functions that create something give a reason as text.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/folders.h"

namespace cme {
namespace {

// 1.5 seconds after the epoch becomes 1500000000.
std::int64_t Nanoseconds(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// An empty path would make opendir and stat fail, so it stands for the working folder.
std::string FolderName(const std::string& folder) { return folder.empty() ? "." : folder; }

}  // namespace

bool ListFolderFiles(const std::string& folder, std::vector<FolderFile>& files) {
  files.clear();
  const std::string base = FolderName(folder);
  DIR* dir = ::opendir(base.c_str());
  if (dir == nullptr) return false;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    struct stat info {};
    // Flags of 0 follow links. The "." and ".." entries drop out as folders, and so does a file
    // that vanished since readdir.
    if (::fstatat(dirFd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
    files.push_back(FolderFile{entry->d_name, static_cast<std::uint64_t>(info.st_size),
                               Nanoseconds(info)});
  }
  ::closedir(dir);
  return true;
}

bool FileModifiedTime(const std::string& name, std::int64_t& modified) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) return false;
  modified = Nanoseconds(info);
  return true;
}

// On failure both outputs keep their old values.
bool RegularFileSizeAndTime(const std::string& name, std::uint64_t& size, std::int64_t& modified) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  modified = Nanoseconds(info);
  return true;
}

bool FolderTakesNewFiles(const std::string& folder) {
  const std::string base = FolderName(folder);
  struct stat info {};
  if (::stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  // access() asks with the real user's rights and sees a read-only mount
  // (EROFS) as well as the folder's permissions.
  return ::access(base.c_str(), W_OK | X_OK) == 0;
}

bool MakeFolderPath(const std::string& folder, std::string& error) {
  // Makes each parent before its child: "/a/b" gives "/a", then "/a/b". Starting at 1 keeps a
  // leading slash from yielding an empty part.
  for (std::size_t end = 1; end <= folder.size(); ++end) {
    if (end < folder.size() && folder[end] != '/') continue;
    const std::string part = folder.substr(0, end);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = std::strerror(errno);
      return false;
    }
  }
  // EEXIST is also what mkdir reports for a plain file of that name, so the end result is checked
  // here. An empty path fails here too.
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = "not a folder";
    return false;
  }
  return true;
}

ExclusiveCreate CreateFileExclusively(const std::string& name, const std::string& text,
                                      std::string& error) {
  // With O_EXCL the test and the creation are one step: of several processes racing for a name,
  // one at most gets Created.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return ExclusiveCreate::Exists;
    error = std::strerror(errno);
    return ExclusiveCreate::Failed;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so EIO stands in. The partial file is removed, or the
      // next try would report Exists.
      error = std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      ::unlink(name.c_str());
      return ExclusiveCreate::Failed;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ExclusiveCreate::Created;
}

}  // namespace cme
